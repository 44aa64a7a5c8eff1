#include "rpc/CallResult.h"

#include <msgpack.hpp>

#include <stdexcept>
#include <tuple>

namespace rpc {
namespace {

constexpr std::size_t initialArgumentCapacity = 2048;
constexpr int maxNesting = 128;

/// Walks a body without building anything, and gives up where it is nested too deeply.
class NestingLimit : public msgpack::null_visitor {
public:
    bool start_array(std::uint32_t) { return ++depth <= maxNesting; }
    bool start_map(std::uint32_t) { return ++depth <= maxNesting; }
    bool end_array() { return --depth >= 0; }
    bool end_map() { return --depth >= 0; }

private:
    int depth = 0;
};

/// The result points into `bytes`.
msgpack::object_handle unpackObject(std::string_view bytes) {
    // msgpack reserves what a container's header announces before it sees an element. A walk that
    // reaches the end proves that the body really holds all that its headers announce.
    NestingLimit limit;
    if (!msgpack::parse(bytes.data(), bytes.size(), limit)) {
        throw msgpack::parse_error("malformed, cut short or nested too deeply");
    }
    const auto referToBytes = [](msgpack::type::object_type, std::size_t, void*) { return true; };
    return msgpack::unpack(bytes.data(), bytes.size(), referToBytes);
}

template <typename Value>
Value unpackReplyValue(std::string_view bytes) {
    return std::get<1>(unpackTuple<std::tuple<int, Value>>(bytes));
}

bool hasError(std::string_view bytes) {
    return bytes.empty() || std::get<0>(unpackTuple<std::tuple<int>>(bytes)) != 0;
}

std::string errorText(std::string_view bytes) {
    return bytes.empty() ? std::string() : unpackReplyValue<std::string>(bytes);
}

template <typename Value>
Value resultAs(const CallResult& result) {
    if (hasError(result.bytes())) {
        throw std::logic_error(errorText(result.bytes()));
    }
    return unpackReplyValue<Value>(result.bytes());
}

} // namespace

std::string resultAsString(const CallResult& result) {
    return resultAs<std::string>(result);
}

bool resultAsBool(const CallResult& result) {
    return resultAs<bool>(result);
}

msgpack::sbuffer packCallArguments(std::initializer_list<std::string_view> arguments) {
    msgpack::sbuffer body(initialArgumentCapacity);
    msgpack::packer packer(body);
    packer.pack_array(static_cast<std::uint32_t>(arguments.size()));
    for (const std::string_view argument : arguments) {
        packer.pack(argument);
    }
    return body;
}

template <typename Tuple>
Tuple unpackTuple(std::string_view bytes) {
    try {
        Tuple values{};
        unpackObject(bytes)->convert(values);
        return values;
    } catch (...) {
        throw std::invalid_argument("unpack failed: Args not match!");
    }
}

template std::tuple<int> unpackTuple(std::string_view);
template std::tuple<int, bool> unpackTuple(std::string_view);
template std::tuple<int, std::string> unpackTuple(std::string_view);
template std::tuple<int, std::string, std::string> unpackTuple(std::string_view);

} // namespace rpc
