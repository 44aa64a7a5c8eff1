#include "pluginpux/Json.h"
#include "pluginpux/HostMessage.h"

#include <Poco/JSON/JSONException.h>
#include <gtest/gtest.h>

#include <map>

namespace test {
namespace {

using namespace kor;

TEST(Json, TellsARootThatIsNoObjectFromBrokenJson) {
    EXPECT_THROW(parseJsonObject(" null "), Poco::InvalidAccessException);
    for (const char* text : {"[1]", "1", "-2.5", "true", R"("text")"}) {
        EXPECT_THROW(parseJsonObject(text), Poco::BadCastException) << text;
    }
    for (const char* text : {"", " ", "{", "nul", "1,2", "1 2", "1],[2", "{} x", "{},{}"}) {
        EXPECT_THROW(parseJsonObject(text), Poco::JSON::JSONException) << text;
    }
}

TEST(Json, RefusesNestingThatWouldExhaustTheStack) {
    const std::size_t depth = 1'000'000;
    const std::string text = R"({"a":)" + std::string(depth, '[') + std::string(depth, ']') + '}';
    EXPECT_THROW(parseJsonObject(text), Poco::JSON::JSONException);
}

TEST(Json, WritesCompactlyInKeyOrderWithoutEscapingUnicode) {
    const auto object = parseJsonObject(R"({ "b": [1, null], "a": {"z": "航/线", "B": 0.5} })");
    EXPECT_EQ(stringifyVar(*object), R"({"a":{"B":0.5,"z":"航/线"},"b":[1,null]})");
    EXPECT_EQ(makeErrorReply(-1, R"(a "b")"), R"({"code":-1,"msg":"a \"b\""})");
}

TEST(Json, FlattensNestedObjectsIntoDottedPaths) {
    std::unordered_map<std::string, Poco::Dynamic::Var> out;
    flattenJson(parseJsonObject(R"({"a":{"b":{"c":1}},"a.b.c":2,"d":[1,2],"e":{}})"), out);
    flattenJson(parseJsonObject(R"({"x":{"y":3}})"), out, "p.");

    ASSERT_EQ(out.size(), 3);
    EXPECT_EQ(out.at("a.b.c").convert<int>(), 2); // The later key wins.
    EXPECT_EQ(out.at("d").extract<Poco::JSON::Array::Ptr>()->size(), 2);
    EXPECT_EQ(out.at("p.x.y").convert<int>(), 3);
}

TEST(HostMessage, KeepsTheSevenMembersAndConvertsTheirTypes) {
    const std::map<std::string, std::string> cases = {
        {R"({"to":[],"seq":1,"msg_id":7,"interface":"y","guid":"g","data":{},"api":"x","more":1})",
         R"({"api":"x","data":{},"guid":"g","interface":"y","msg_id":7,"seq":1,"to":[]})"},
        {"{}", R"({"api":"","data":null,"guid":"","interface":"","msg_id":0,"seq":0,"to":null})"},
        {R"({"api":3,"data":[1],"msg_id":"12","to":{}})",
         R"({"api":"3","data":null,"guid":"","interface":"","msg_id":12,"seq":0,"to":null})"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(messageToJson(messageFromJson(parseJsonObject(text))), expected);
    }
}

TEST(HostMessage, ThrowsOnAMemberThatDoesNotConvert) {
    for (const char* text :
         {R"({"api":null})", R"({"msg_id":null})", R"({"seq":"x"})", R"({"msg_id":2147483648})"}) {
        const auto object = parseJsonObject(text);
        EXPECT_THROW(messageFromJson(object), Poco::Exception) << text;
    }
}

} // namespace
} // namespace test
