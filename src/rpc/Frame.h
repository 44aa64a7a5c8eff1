#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

// Both directions of the connection carry frames back to back: a header, then a msgpack body.
//
//     0       1      2      4            8           16           20
//     | magic | type | zero | bodyLength | requestId | functionId |     (little-endian)

namespace rpc {

inline constexpr std::uint8_t frameMagic = 39;
inline constexpr std::size_t headerLength = 20;

/// A received body must be shorter than this, and not empty.
inline constexpr std::size_t maxBodyLength = std::size_t{10} * 1024 * 1024;

enum class RequestType : std::uint8_t {
    call = 0,         ///< A call or a heartbeat; from the peer, a reply.
    subscription = 1, ///< A subscribe request; from the peer, a published message.
};

struct FrameHeader {
    RequestType requestType = RequestType::call; ///< As received, it may hold any value.
    std::uint32_t bodyLength = 0;
    std::uint64_t requestId = 0;
    std::uint32_t functionId = 0;
};

using HeaderBytes = std::array<char, headerLength>;

HeaderBytes encodeHeader(const FrameHeader& header);

/// Does not check the magic byte: peers may rely on that.
FrameHeader decodeHeader(std::span<const char, headerLength> bytes);

/// What stands for a function's name on the wire. The name ends at its first NUL.
std::uint32_t hashFunctionName(std::string_view name);

/// Cuts a stream of bytes into frames, so that one read can bring many of them.
class FrameReader {
public:
    /// Where the next bytes go, once all whole frames are popped. The buffer grows to fit the frame
    /// under way, so check its length first.
    std::span<char> freeSpace();

    /// Takes the first `count` bytes of `freeSpace` as received.
    void commit(std::size_t count) { end += count; }

    /// The first frame's header, once it is whole.
    std::optional<FrameHeader> header() const;

    /// Removes the first frame, once it is whole, and returns its body. The view lasts until the
    /// next `freeSpace`.
    std::optional<std::string_view> pop();

private:
    std::vector<char> buffer = std::vector<char>(std::size_t{16} * 1024);
    std::size_t begin = 0; ///< The received bytes not yet popped are [begin, end).
    std::size_t end = 0;
};

} // namespace rpc
