// The benchmark's baseline: a module whose one route answers by itself, so that what it measures
// is the host alone.

#include "kor/PluginRegistration.h"
#include "kor/WebApiBasic.h"

#include <Poco/StreamCopier.h>

namespace {

class BaselinePlugin : public kor::PluginBase {
public:
    void start(std::shared_ptr<kor::WebApiBasic> web, std::shared_ptr<kor::MqttClient>, std::string,
               std::uint16_t) override {
        web->apiRegist("/index/api/pux/calculateGsd", [](auto& request, auto& response, auto&) {
            std::string body;
            Poco::StreamCopier::copyToString(request.stream(), body);
            response.send() << R"({"code":200,"data":)" << body << '}';
        });
    }

    void stop() override {}
    void pushMessage(std::string) override {}
};

} // namespace

const char* PluginGuid() {
    return "{baseline}";
}

void PluginLoad() {
    kor::registerPlugin([] { return std::make_shared<BaselinePlugin>(); }, PluginGuid());
}

void PluginUnLoad() {
    kor::unregisterPlugin(PluginGuid());
}
