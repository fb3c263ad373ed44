#pragma once

#include "model/records.h"

#include <nlohmann/json.hpp>

#include <QByteArray>

#include <optional>
#include <stdexcept>

namespace tillow {

using Json = nlohmann::ordered_json;

// The library file counts dates from 2001, relay bodies from 1970; nothing else differs.
enum class DateCoding { Library, Relay };

// A document that does not have the expected shape; readers never return partial records.
struct JsonError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

Json toJson(const Avatar& avatar);
Json toJson(const Profile& profile, DateCoding coding);
Json toJson(const Moment& moment, DateCoding coding);
Json toJson(const Archive& archive, DateCoding coding = DateCoding::Library);
Json toJson(Gesture gesture);
Json toJson(const QUuid& id);
Json toJson(const QString& text);
Json toJson(Date date, DateCoding coding);

// Readers throw JsonError.
Avatar avatarFromJson(const Json& json);
Profile profileFromJson(const Json& json, DateCoding coding);
Moment momentFromJson(const Json& json, DateCoding coding);
Archive archiveFromJson(const Json& json, DateCoding coding = DateCoding::Library);
QUuid uuidFromJson(const Json& json);
QString textFromJson(const Json& json);
Date dateFromJson(const Json& json, DateCoding coding);
Gesture gestureFromJson(const Json& json);

// Value of a required key; throws JsonError when the object lacks it.
const Json& member(const Json& object, const char* key);
// Null when the key is missing or holds null.
const Json* optionalMember(const Json& object, const char* key);

Json parseJson(const QByteArray& bytes); // throws JsonError
QByteArray dumpJson(const Json& json);   // compact UTF-8

// The library file: compact JSON of the archive with 2001-based dates.
QByteArray encodeLibrary(const Archive& archive);
std::optional<Archive> decodeLibrary(const QByteArray& bytes);

} // namespace tillow
