#pragma once

#include <msgpack/sbuffer.hpp>

#include <initializer_list>
#include <string>
#include <string_view>

// The bodies of frames. A call's is an array of texts. A reply's is [code, value]: the result if
// the code is 0, and an error text otherwise.

namespace rpc {

/// The raw body of a reply. It is empty if the connection failed in the middle of it.
class CallResult {
public:
    CallResult() = default;
    explicit CallResult(std::string_view replyBody) : body(replyBody) {}

    std::string_view bytes() const { return body; }

private:
    std::string body;
};

/// These throw std::logic_error with the peer's text for an error reply, and without a text for an
/// empty one; and std::invalid_argument for a reply that does not decode.
std::string resultAsString(const CallResult& result);
bool resultAsBool(const CallResult& result);

msgpack::sbuffer packCallArguments(std::initializer_list<std::string_view> arguments);

/// Decodes an array into a tuple of (int), (int, bool), (int, string) or (int, string, string).
/// Missing elements keep their defaults and surplus ones are ignored; peers may rely on both.
/// Any failure is a std::invalid_argument.
template <typename Tuple>
Tuple unpackTuple(std::string_view bytes);

} // namespace rpc
