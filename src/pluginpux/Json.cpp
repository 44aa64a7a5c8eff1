#include "pluginpux/Json.h"

#include <Poco/JSON/Array.h>
#include <Poco/JSON/JSONException.h>
#include <Poco/JSON/ParseHandler.h>
#include <Poco/JSON/Parser.h>
#include <Poco/JSON/Stringifier.h>

#include <sstream>

namespace kor {

using Poco::Dynamic::Var;
using Poco::JSON::Object;

namespace {

Var parseContainer(const std::string& text) {
    const bool preserveOrder = false;
    return Poco::JSON::Parser(new Poco::JSON::ParseHandler(preserveOrder)).parse(text);
}

/// Poco 1.11 refuses a scalar at the root, but takes it as the only element of an array.
std::optional<Var> parseScalar(const std::string& text) {
    try {
        const auto array = parseContainer('[' + text + ']').extract<Poco::JSON::Array::Ptr>();
        if (array->size() == 1) {
            return std::make_optional(array->get(0));
        }
    } catch (const Poco::Exception&) {
        // The caller has the parser's complaint about the text as it came.
    }
    return std::nullopt;
}

} // namespace

Var parseJson(const std::string& text) {
    try {
        return parseContainer(text);
    } catch (const Poco::JSON::JSONException&) {
        if (const auto scalar = parseScalar(text)) {
            return *scalar;
        }
        throw;
    }
}

Object::Ptr parseJsonObject(const std::string& text) {
    return parseJson(text).extract<Object::Ptr>();
}

std::string stringifyVar(const Object& object) {
    std::ostringstream text;
    Poco::JSON::Stringifier::stringify(Var(object), text, 0, -1, Poco::JSON_WRAP_STRINGS);
    return std::move(text).str();
}

Object::Ptr makeJsonObject(std::initializer_list<std::pair<const char*, Var>> members) {
    Object::Ptr object = new Object;
    for (const auto& [key, value] : members) {
        object->set(key, value);
    }
    return object;
}

Object::Ptr objectAt(Object::Ptr object, std::initializer_list<const char*> path) {
    for (const char* key : path) {
        if (!object) {
            break;
        }
        object = object->getObject(key);
    }
    return object;
}

std::string makeErrorReply(std::int32_t code, std::string message) {
    return stringifyVar(*makeJsonObject({{"code", code}, {"msg", std::move(message)}}));
}

void flattenJson(Object::Ptr object, std::unordered_map<std::string, Var>& out,
                 const std::optional<std::string>& prefix) {
    for (const auto& [key, value] : *object) {
        const std::string path = prefix.value_or("") + key;
        if (const Object::Ptr nested = object->getObject(key)) {
            flattenJson(nested, out, path + '.');
        } else {
            out.insert_or_assign(path, value);
        }
    }
}

} // namespace kor
