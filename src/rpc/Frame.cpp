#include "rpc/Frame.h"

#include <Poco/MD5Engine.h>

#include <cstring>

namespace rpc {
namespace {

constexpr std::size_t typeOffset = 1;
constexpr std::size_t bodyLengthOffset = 4;
constexpr std::size_t requestIdOffset = 8;
constexpr std::size_t functionIdOffset = 16;

template <typename Unsigned>
void storeLittleEndian(HeaderBytes& bytes, std::size_t offset, Unsigned value) {
    for (std::size_t i = 0; i < sizeof value; ++i) {
        bytes[offset + i] = static_cast<char>(value >> (8 * i));
    }
}

template <typename Unsigned>
Unsigned loadLittleEndian(std::span<const char> bytes, std::size_t offset) {
    Unsigned value = 0;
    for (std::size_t i = 0; i < sizeof value; ++i) {
        value |= Unsigned{static_cast<unsigned char>(bytes[offset + i])} << (8 * i);
    }
    return value;
}

} // namespace

HeaderBytes encodeHeader(const FrameHeader& header) {
    HeaderBytes bytes{frameMagic};
    bytes[typeOffset] = static_cast<char>(header.requestType);
    storeLittleEndian(bytes, bodyLengthOffset, header.bodyLength);
    storeLittleEndian(bytes, requestIdOffset, header.requestId);
    storeLittleEndian(bytes, functionIdOffset, header.functionId);
    return bytes;
}

FrameHeader decodeHeader(std::span<const char, headerLength> bytes) {
    return {
        .requestType = static_cast<RequestType>(bytes[typeOffset]),
        .bodyLength = loadLittleEndian<std::uint32_t>(bytes, bodyLengthOffset),
        .requestId = loadLittleEndian<std::uint64_t>(bytes, requestIdOffset),
        .functionId = loadLittleEndian<std::uint32_t>(bytes, functionIdOffset),
    };
}

std::uint32_t hashFunctionName(std::string_view name) {
    name = name.substr(0, name.find('\0'));
    Poco::MD5Engine md5;
    md5.update(name.data(), name.size());

    std::uint32_t id = 0;
    for (const unsigned char byte : std::span(md5.digest()).first<sizeof id>()) {
        id = id << 8U | byte;
    }
    return id;
}

std::span<char> FrameReader::freeSpace() {
    if (begin > 0) {
        std::memmove(buffer.data(), buffer.data() + begin, end - begin);
        end -= begin;
        begin = 0;
    }
    if (const auto next = header(); next && buffer.size() < headerLength + next->bodyLength) {
        buffer.resize(headerLength + next->bodyLength);
    }
    return std::span(buffer).subspan(end);
}

std::optional<FrameHeader> FrameReader::header() const {
    if (end - begin < headerLength) {
        return std::nullopt;
    }
    return decodeHeader(std::span(buffer).subspan(begin).first<headerLength>());
}

std::optional<std::string_view> FrameReader::pop() {
    const auto next = header();
    if (!next || end - begin - headerLength < next->bodyLength) {
        return std::nullopt;
    }
    const std::string_view body(buffer.data() + begin + headerLength, next->bodyLength);
    begin += headerLength + next->bodyLength;
    return body;
}

} // namespace rpc
