#pragma once

#include "support/Recorder.h"
#include "support/TempFolder.h"

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace test {

/// A child process. It is killed when this ends, or when the thread that started it does.
class Process {
public:
    explicit Process(Lines command);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    void write(std::string_view input) const;
    void closeInput();
    void signal(int number) const;

    /// The exit status, 128 and above for a signal, or -1 if it goes on for a minute.
    int wait();

    /// What it has written so far.
    std::string output() const;
    std::string errors() const;

private:
    TempFolder folder;
    pid_t pid = 0;
    int inputSocket = -1;
    std::optional<int> exitStatus;
};

/// Runs a command to its end and returns its output.
std::string outputOf(Lines command);

Lines linesOf(const std::string& text);

} // namespace test
