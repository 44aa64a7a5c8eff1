/*
 * Pins the wire format of the RPC frames and checks that a reader recovers the same bodies however
 * the stream is cut. The first two tests compare hashes and header bytes with constants spelled
 * out here. The third feeds one stream of five frames to a fresh reader for each read size, in the
 * order freeSpace, commit, then pop until it yields nothing.
 */
#include "rpc/Frame.h"

#include "rpc/Wire.h"
#include "support/Recorder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace test {
namespace {

using namespace std::string_view_literals;

TEST(Frame, NamesAFunctionByTheStartOfItsMd5) {
    // The MD5 of an empty text begins d4 1d 8c d9, so the first digest byte is the highest of the
    // number.
    EXPECT_EQ(rpc::hashFunctionName("getConfig"), 0x4641384E);
    // The sv suffix keeps the null and what follows it, yet the hash must be that of the part
    // before.
    EXPECT_EQ(rpc::hashFunctionName("getConfig\0more"sv), 0x4641384E);
    EXPECT_EQ(rpc::hashFunctionName(""), 0xD41D8CD9);
}

TEST(Frame, PutsEachFieldInItsPlaceLittleEndian) {
    const std::string bytes =
        fromHex("27 01 00 00  84 83 82 81  98 97 96 95 94 93 92 91  a4 a3 a2 a1");
    const rpc::HeaderBytes encoded = rpc::encodeHeader(
        {rpc::RequestType::subscription, 0x81828384, 0x9192939495969798, 0xA1A2A3A4});

    EXPECT_EQ(std::string(encoded.begin(), encoded.end()), bytes);
    EXPECT_EQ(rpc::encodeHeader(rpc::decodeHeader(encoded)), encoded);
}

TEST(Frame, ReaderFindsTheSameFramesHoweverTheStreamIsCut) {
    const Lines bodies = {"a", std::string(40'000, 'b'), "", std::string(16'360, 'c'), "de"};
    std::string stream;
    for (const std::string& body : bodies) {
        const auto header =
            rpc::encodeHeader({.bodyLength = static_cast<std::uint32_t>(body.size())});
        stream.append(header.begin(), header.end()).append(body);
    }

    // A header takes 4 + 4 + 8 + 4 = 20 bytes, so 20 ends just before the first body and 21 just
    // after it.
    for (const std::size_t readSize : {1U, 7U, 20U, 21U, 4096U, 1'000'000U}) {
        rpc::FrameReader reader;
        Lines found;
        for (std::string_view rest = stream; !rest.empty();) {
            const std::span<char> space = reader.freeSpace();
            ASSERT_FALSE(space.empty());
            const std::size_t count = rest.copy(space.data(), std::min(readSize, space.size()));
            rest.remove_prefix(count);
            reader.commit(count);
            while (const auto body = reader.pop()) {
                found.emplace_back(*body);
            }
        }
        EXPECT_TRUE(found == bodies) << "reading " << readSize << " bytes at a time";
    }
}

} // namespace
} // namespace test
