/*
 * Checks the packing of call arguments and the decoding of replies, both given as MessagePack
 * bytes. Each reply is read once as text and once as a bool, and outcomeOf turns the value or the
 * exception into one comparable text. The last two tests bound the nesting and the memory that a
 * reply can cost.
 */
#include "rpc/CallResult.h"

#include "rpc/Wire.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

namespace test {
namespace {

const std::string undecodable = "invalid_argument: unpack failed: Args not match!";

std::string asText(const std::string& reply) {
    return outcomeOf([&] { return rpc::resultAsString(rpc::CallResult(reply)); });
}

std::string asBool(const std::string& reply) {
    return outcomeOf([&] { return rpc::resultAsBool(rpc::CallResult(reply)) ? "true" : "false"; });
}

std::string packed(std::initializer_list<std::string_view> arguments) {
    const msgpack::sbuffer body = rpc::packCallArguments(arguments);
    return {body.data(), body.size()};
}

long peakVirtualMemoryKb() {
    std::ifstream status("/proc/self/status");
    // Skips word by word to the label, after which the number follows. The peak does not fall, so
    // a difference of two readings shows growth even if the memory was freed again.
    for (std::string word; status >> word && word != "VmPeak:";) {
    }
    long kilobytes = 0;
    status >> kilobytes;
    return kilobytes;
}

TEST(CallResult, PacksTextsInTheSmallestFormThatFits) {
    EXPECT_EQ(packed({"k", "{}"}), fromHex("92 a1 6b a2 7b 7d"));
    const std::vector<std::pair<std::size_t, std::string>> cases = {
        {31, "91 bf"}, {32, "91 d9 20"}, {256, "91 da 01 00"}, {65'536, "91 db 00 01 00 00"}};
    for (const auto& [length, prefix] : cases) {
        const std::string text(length, '\0');
        // EXPECT_TRUE keeps a failure from printing texts of up to 65,536 NULs.
        EXPECT_TRUE(packed({text}) == fromHex(prefix) + text) << length;
    }
}

TEST(CallResult, GivesEachReplyItsValueOrItsException) {
    struct Case {
        std::string reply, text, boolean;
    };
    // A reply is an array of a code and a value: 92 00 a2 6f 6b is two elements, code 0 and the
    // text "ok". Another code makes the value the error message. The code cf 00 00 00 01 00 00 00
    // 00 is 2^32, which would turn into 0, a success, if cut to 32 bits.
    const std::vector<Case> cases = {
        {"92 00 a2 6f 6b", "ok", undecodable},
        {"92 00 c4 02 6f 6b", "ok", undecodable},          // bin for str
        {"93 00 a2 6f 6b 81 01 90 c1", "ok", undecodable}, // surplus element and bytes
        {"92 00 c3", undecodable, "true"},
        {"92 00 c2", undecodable, "false"},
        {"92 00 01", undecodable, undecodable},
        {"92 00 c0", undecodable, undecodable},
        {"90", "", "false"},
        {"91 00", "", "false"},
        {"92 01 a3 62 61 64", "logic_error: bad", "logic_error: bad"},
        {"91 ff", "logic_error: ", "logic_error: "},
        {"", "logic_error: ", "logic_error: "},
        {"92 01 c3", undecodable, undecodable},
        {"a2 6f 6b", undecodable, undecodable},
        {"92 a0 a0", undecodable, undecodable},
        {"92 cf 00 00 00 01 00 00 00 00 a0", undecodable, undecodable}, // code beyond an int
        {"92 00 a2 6f", undecodable, undecodable},
        {"c1", undecodable, undecodable},
    };
    for (const auto& [reply, text, boolean] : cases) {
        EXPECT_EQ(asText(fromHex(reply)), text) << reply;
        EXPECT_EQ(asBool(fromHex(reply)), boolean) << reply;
    }
}

TEST(CallResult, RefusesNestingBeyondOrdinaryDepth) {
    const auto withNestedSurplus = [](std::size_t depth) {
        return fromHex("93 00 a2 6f 6b") + std::string(depth, '\x91') + '\0';
    };
    EXPECT_EQ(asText(withNestedSurplus(100)), "ok");
    EXPECT_EQ(asText(withNestedSurplus(100'000)), undecodable);
}

TEST(CallResult, ReservesNothingForElementsThatAreOnlyAnnounced) {
    std::string reply;
    for (int level = 0; level < 100; ++level) {
        reply += fromHex("dd 00 0f 00 00"); // A million elements, 24 MB once decoded.
    }
    // The padding makes the announced counts believable. Each header claims 0x0f0000, or 983,040
    // elements, and a million bytes could hold that many zeros, so comparing the count with the
    // bytes left would refuse none of the 100 levels. Reserving them all would take about 2.4 GB.
    reply.resize(1'000'000);

    const long before = peakVirtualMemoryKb();
    EXPECT_EQ(asText(reply), undecodable);
    EXPECT_LT(peakVirtualMemoryKb() - before, 100'000);
}

} // namespace
} // namespace test
