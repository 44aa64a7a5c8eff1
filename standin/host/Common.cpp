// VivOVACommon, as far as a plugin needs it.

#include "kor/LogName.h"
#include "kor/MqttClient.h"
#include "kor/WebApiBasic.h"

namespace kor {

std::string logName() {
    return "KOR";
}

MqttClient::~MqttClient() = default;
WebApiBasic::~WebApiBasic() = default;

} // namespace kor
