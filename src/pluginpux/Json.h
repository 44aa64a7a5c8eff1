#pragma once

#include <Poco/Dynamic/Var.h>
#include <Poco/JSON/Object.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

// Every object made here keeps its members in ascending order of their keys, and every text is
// compact. Failures are Poco's exceptions.

namespace kor {

/// Parses any JSON text, a bare scalar included. `null` gives an empty value.
Poco::Dynamic::Var parseJson(const std::string& text);

/// Never null: a text whose root is not an object throws, as a broken one does.
Poco::JSON::Object::Ptr parseJsonObject(const std::string& text);

std::string stringifyVar(const Poco::JSON::Object& object);

Poco::JSON::Object::Ptr
makeJsonObject(std::initializer_list<std::pair<const char*, Poco::Dynamic::Var>> members);

/// The object reached by following `path` down from `object`. Null if a member on the way is
/// missing or is not an object.
Poco::JSON::Object::Ptr objectAt(Poco::JSON::Object::Ptr object,
                                 std::initializer_list<const char*> path);

/// `{"code":code,"msg":message}`
std::string makeErrorReply(std::int32_t code, std::string message);

/// Stores each leaf of `object` in `out` under its dotted path. An array is a leaf.
void flattenJson(Poco::JSON::Object::Ptr object,
                 std::unordered_map<std::string, Poco::Dynamic::Var>& out,
                 const std::optional<std::string>& prefix = std::nullopt);

} // namespace kor
