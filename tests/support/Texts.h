#pragma once

// Texts that the module's peers rely on, spelled out apart from the code that makes them.

namespace test {

inline constexpr const char* megaphoneText =
    R"({"api":"sendMegaphoneControlCmd","data":{"message":{"data":{"cmd":4,"isRecycle":0,)"
    R"("para0":5,"para1":0,"para2":0,"payloadSN":"070902050101202504181000","url":"",)"
    R"("voiceData":""}}},"guid":"{9A6A04EC-D218-4815-8E88-6DC545D492C8}",)"
    R"("interface":"sendMegaphoneControlCmd","msg_id":7,"seq":0,)"
    R"("to":["{71003D6A-4AA2-4C11-A8EA-A4971EDECEB8}"]})";

inline constexpr const char* searchlightText =
    R"({"api":"sendSearchLightControlCmd","data":{"message":{"data":{"cmd":2,)"
    R"("para0":0,"para1":0,"para2":0,"payloadSN":"070902050101202504181000"}}},)"
    R"("guid":"{9A6A04EC-D218-4815-8E88-6DC545D492C8}",)"
    R"("interface":"sendSearchLightControlCmd","msg_id":8,"seq":0,)"
    R"("to":["{71003D6A-4AA2-4C11-A8EA-A4971EDECEB8}"]})";

} // namespace test
