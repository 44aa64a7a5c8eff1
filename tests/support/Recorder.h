#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace test {

using Lines = std::vector<std::string>;

/// A list that any thread may add to and read.
template <typename Item = std::string>
class Recorder {
public:
    void add(Item item) {
        const std::lock_guard lock(mutex);
        items.push_back(std::move(item));
    }

    std::vector<Item> all() const {
        const std::lock_guard lock(mutex);
        return items;
    }

    std::size_t size() const {
        const std::lock_guard lock(mutex);
        return items.size();
    }

    /// Returns the items and starts afresh.
    std::vector<Item> take() {
        const std::lock_guard lock(mutex);
        return std::exchange(items, {});
    }

private:
    mutable std::mutex mutex;
    std::vector<Item> items;
};

} // namespace test
