#pragma once

#include <Poco/TemporaryFile.h>

#include <fstream>
#include <string>

namespace test {

/// A new folder, removed with its content when this ends.
class TempFolder {
public:
    TempFolder() { folder.createDirectories(); }

    /// With a trailing separator.
    std::string path() const { return folder.path() + '/'; }

    /// Returns the file's path.
    std::string write(const std::string& name, const std::string& content = "") const {
        std::ofstream(path() + name) << content;
        return path() + name;
    }

private:
    Poco::TemporaryFile folder;
};

} // namespace test
