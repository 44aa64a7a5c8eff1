#pragma once

#include "kor/Export.h"

#include <string>

namespace kor {

/// The name of the Poco logger that the host wants its plugins to write to. From VivOVACommon.
KOR_EXPORT std::string logName();

} // namespace kor
