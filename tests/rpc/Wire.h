#pragma once

#include <future>
#include <sstream>
#include <stdexcept>
#include <string>

namespace test {

/// The bytes that a text such as "91 a0" spells.
inline std::string fromHex(const std::string& hex) {
    std::istringstream digits(hex);
    std::string bytes;
    for (unsigned byte = 0; digits >> std::hex >> byte;) {
        bytes += static_cast<char>(byte);
    }
    return bytes;
}

/// The text that `call` returns, or the kind and text of the RPC failure that it throws.
template <typename Call>
std::string outcomeOf(const Call& call) {
    try {
        return call();
    } catch (const std::future_error& error) {
        return error.code() == std::future_errc::broken_promise ? "dropped" : error.what();
    } catch (const std::out_of_range& error) {
        return std::string("out_of_range: ") + error.what();
    } catch (const std::invalid_argument& error) {
        return std::string("invalid_argument: ") + error.what();
    } catch (const std::logic_error& error) {
        return std::string("logic_error: ") + error.what();
    }
}

} // namespace test
