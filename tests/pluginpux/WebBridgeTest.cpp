/*
 * Calls the web handlers with made-up requests and checks the reply, the log and what reaches the
 * rpc service. The constructor registers the routes and sets the service's answer to addPlan, so a
 * body that gets through comes back as "done". Requests refused or broken on the web side must
 * leave the service's record empty.
 */
#include "pluginpux/WebBridge.h"

#include "pluginpux/Connected.h"
#include "support/FakeHost.h"

namespace test {
namespace {

using namespace std::string_literals;

const std::string responded = "I web api get result from rpc api addPlan, response send";
const std::string failed = "I web api get error from rpc api addPlan";

/// Gives a few bytes and then fails, as a socket that times out does.
struct FailingBody : std::stringbuf {
    // The base class serves the five characters first, and underflow is called once they are used
    // up. Standard istream reads catch the exception and set badbit by default, so the failure may
    // show just in the stream's state.
    FailingBody() : std::stringbuf("{\"a\":") {}
    int_type underflow() override { throw std::runtime_error("timeout"); }
};

struct WebBridge : Connected {
    WebBridge() {
        kor::registerRoutes(web, impl);
        service.answerWith("addPlan", "done");
    }

    FakeWebApi web;
};

TEST_F(WebBridge, RegistersEveryApiInOrder) {
    Lines expected;
    for (const char* name : apiNames) {
        expected.push_back("/index/api/pux/"s + name);
    }
    EXPECT_EQ(web.routes.all(), expected);
}

TEST_F(WebBridge, ForwardsTheBodyOfEachAllowedMethodAsItCame) {
    // The bodies hold outer spaces, a NUL, a byte that is not UTF-8 and 20,000 characters, so
    // trimming, C strings, recoding or a small fixed buffer would show.
    const std::map<std::string, std::string> bodies = {{"POST", " { \"b\": 1 }\n"},
                                                       {"GET", ""},
                                                       {"PUT", "\0\xff"s},
                                                       {"DELETE", std::string(20'000, 'x')}};
    for (const auto& [method, body] : bodies) {
        EXPECT_EQ(web.call("addPlan", FakeRequest(method, body)), "done");
        EXPECT_EQ(service.calls.take(), Lines{"addPlan(" + body + ')'});
        EXPECT_EQ(log.take(), (Lines{"I Call rpc api addPlan finished",
                                     "I Call addPlan success, result is done", responded}));
    }
}

TEST_F(WebBridge, RefusesOtherMethodsInUtf8AndLogsItInGbk) {
    const std::string refusal = "use form-data, only POST、GET、PUT、DELETE method is allowed";
    // The lowercase "post" is refused too, as HTTP methods are case-sensitive.
    for (const char* method : {"PATCH", "HEAD", "OPTIONS", "post"}) {
        EXPECT_EQ(web.call("addPlan", FakeRequest(method)),
                  R"({"code":-1,"msg":")" + refusal + "\"}");
        EXPECT_EQ(log.take(), (Lines{"E " + refusal, responded}));
    }
    EXPECT_EQ(service.calls.size(), 0);
}

TEST_F(WebBridge, ForwardsNoBodyThatIsIncomplete) {
    FakeRequest cutShort("POST", "12345");
    cutShort.setContentLength(100);
    EXPECT_EQ(web.call("addPlan", std::move(cutShort)), errorReply("web call failed"));

    FailingBody failing;
    FakeRequest broken;
    broken.stream().rdbuf(&failing);
    EXPECT_EQ(web.call("addPlan", std::move(broken)), errorReply("web call failed"));

    EXPECT_EQ(log.take(), (Lines{failed, failed}));
    EXPECT_EQ(service.calls.size(), 0);

    // The same five bytes under the same length of 100 now pass, because chunked encoding
    // overrides Content-Length.
    FakeRequest chunked("POST", "12345");
    chunked.setContentLength(100);
    chunked.setChunkedTransferEncoding(true);
    EXPECT_EQ(web.call("addPlan", std::move(chunked)), "done");
}

TEST_F(WebBridge, DoesNotSendAgainAfterAFailedWrite) {
    // Counts the attempt before throwing. An error reply would need a second send() on a response
    // that has already begun, so the count must stay at 1 although the failure is logged.
    struct LostResponse : FakeResponse {
        std::ostream& send() override {
            ++sends;
            throw std::runtime_error("connection reset");
        }
    } response;
    FakeRequest request;
    web.handlerOf("addPlan")(request, response, {});
    EXPECT_EQ(response.sends, 1);
    EXPECT_EQ(log.take().back(), failed);
}

TEST_F(WebBridge, RepliesEvenIfTheLoggerThrows) {
    LogCapture::breakLogger();
    EXPECT_EQ(web.call("addPlan"), errorReply("web call failed"));
}

} // namespace
} // namespace test
