/*
 * Converts the model to JSON trees and back, and holds the entry points for library bytes. On the
 * way in, parseJson() builds a tree and the FromJson functions take it apart from the archive down
 * to single values; toJson() and dumpJson() go the other way. A wrong type or missing required key
 * throws through fail(), so no half-read value is returned. The DateCoding is passed down
 * unchanged, because every date in one document must use the same epoch. encodeLibrary() and
 * decodeLibrary() bypass the tree for the streaming code.
 */
#include "model/json.h"

#include "model/library_reader.h"
#include "model/library_writer.h"

#include <cmath>
#include <limits>

namespace tillow {

namespace {

// The attribute lets functions such as integerFromJson() end in a call to this without a return
// statement.
[[noreturn]] void fail(const std::string& what) {
    throw JsonError(what);
}

// Returns its own argument, so a check can wrap a value in place; the reference lives only as long
// as the tree it points into.
const Json& expectObject(const Json& json, const char* what) {
    if (!json.is_object())
        fail(std::string(what) + " is not an object");
    return json;
}

const Json& expectArray(const Json& json, const char* what) {
    if (!json.is_array())
        fail(std::string(what) + " is not an array");
    return json;
}

// Nothing is coerced: 0, 1, "true" and null are all refused.
bool boolFromJson(const Json& json) {
    if (!json.is_boolean())
        fail("expected true or false");
    return json.get<bool>();
}

qint64 integerFromJson(const Json& json) {
    // is_number_integer() holds for unsigned values too, so the unsigned test comes first.
    if (json.is_number_unsigned()) {
        const auto value = json.get<std::uint64_t>();
        // Without this test 9223372036854775808 would wrap to a negative number;
        // 9223372036854775807 is the largest value that passes.
        if (value > std::uint64_t(std::numeric_limits<qint64>::max()))
            fail("integer out of range");
        return qint64(value);
    }
    if (json.is_number_integer())
        return json.get<qint64>();
    if (json.is_number_float()) {
        const double value = json.get<double>();
        // A whole number written with a fraction part (2.0) still reads as that number. A number
        // beyond 64 bits rounds to +-2^63 as a double, so both ends are left out.
        constexpr double kLimit = 9223372036854775808.0;
        // The range is tested before the cast because converting an out-of-range double to an
        // integer is undefined. 2.5 differs from its truncation 2.0 and falls through to the
        // failure below.
        if (std::isfinite(value) && value == std::trunc(value) && value > -kLimit && value < kLimit)
            return qint64(value);
    }
    fail("expected a whole number");
}

// Order and duplicates are kept, and one bad item fails the whole list.
QList<QUuid> uuidsFromJson(const Json& json) {
    QList<QUuid> ids;
    for (const Json& item : expectArray(json, "UUID list"))
        ids.append(uuidFromJson(item));
    return ids;
}

Json uuidsToJson(const QList<QUuid>& ids) {
    Json array = Json::array();
    for (const QUuid& id : ids)
        array.push_back(toJson(id));
    return array;
}

QList<Profile> profilesFromJson(const Json& json, DateCoding coding) {
    QList<Profile> list;
    for (const Json& item : expectArray(json, "profile list"))
        list.append(profileFromJson(item, coding));
    return list;
}

Json profilesToJson(const QList<Profile>& profiles, DateCoding coding) {
    Json array = Json::array();
    for (const Profile& p : profiles)
        array.push_back(toJson(p, coding));
    return array;
}

} // namespace

// Null is returned like any other value, so it is the caller's type check that refuses it. The
// reference points into `object`, which must outlive it.
const Json& member(const Json& object, const char* key) {
    expectObject(object, key);
    const auto it = object.find(key);
    if (it == object.end())
        fail(std::string("missing key ") + key);
    return *it;
}

const Json* optionalMember(const Json& object, const char* key) {
    // find() on a non-object just yields end(), so without this check an array would pass for an
    // object that lacks the key.
    expectObject(object, key);
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

Json toJson(const QString& text) {
    return text.toStdString();
}

QString textFromJson(const Json& json) {
    if (!json.is_string())
        fail("expected a string");
    return QString::fromStdString(json.get_ref<const std::string&>());
}

Json toJson(const QUuid& id) {
    return uuidText(id).toStdString();
}

QUuid uuidFromJson(const Json& json) {
    const auto id = parseUuid(textFromJson(json));
    if (!id)
        fail("not a UUID");
    return *id;
}

// The same instant gives different numbers: 2001-01-01 UTC is 0 in the Library coding and
// 978307200 in the other. A NaN or infinite date would be dumped as null, which dateFromJson()
// refuses.
Json toJson(Date date, DateCoding coding) {
    return coding == DateCoding::Library ? date.sinceReference : date.since1970();
}

Date dateFromJson(const Json& json, DateCoding coding) {
    if (!json.is_number())
        fail("expected a date number");
    const double value = json.get<double>();
    return coding == DateCoding::Library ? Date{value} : Date::fromSince1970(value);
}

Json toJson(Gesture gesture) {
    return rawValue(gesture).toStdString();
}

Gesture gestureFromJson(const Json& json) {
    const auto gesture = gestureFromRawValue(textFromJson(json));
    if (!gesture)
        fail("unknown gesture");
    return *gesture;
}

Json toJson(const Avatar& avatar) {
    Json traits = Json::object();
    for (auto it = avatar.traits.constBegin(); it != avatar.traits.constEnd(); ++it)
        traits[it.key().toStdString()] = it.value().toStdString();
    Json json = Json::object();
    json["character"] = toJson(avatar.character);
    json["style"] = avatar.style;
    json["traits"] = std::move(traits);
    return json;
}

Avatar avatarFromJson(const Json& json) {
    Avatar avatar;
    avatar.character = textFromJson(member(json, "character"));
    avatar.style = integerFromJson(member(json, "style"));
    const Json& traits = expectObject(member(json, "traits"), "traits");
    // A new Avatar starts with the default traits. Clearing them keeps the result equal to what
    // was stored; otherwise a document without skinTone would gain "Medium".
    avatar.traits.clear();
    for (auto it = traits.begin(); it != traits.end(); ++it)
        avatar.traits.insert(QString::fromStdString(it.key()), textFromJson(it.value()));
    return avatar;
}

Json toJson(const Profile& p, DateCoding coding) {
    Json json = Json::object();
    json["id"] = toJson(p.id);
    json["name"] = toJson(p.name);
    json["avatar"] = toJson(p.avatar);
    json["code"] = toJson(p.code);
    json["connections"] = uuidsToJson(p.connections);
    json["privatePreview"] = p.privatePreview;
    json["paused"] = p.paused;
    json["state"] = toJson(p.state);
    json["stateUntil"] = toJson(p.stateUntil, coding);
    json["stateRecipients"] = uuidsToJson(p.stateRecipients);
    return json;
}

// Every key is required, while unknown keys are ignored. A key added later should be read with
// optionalMember(), or documents written before it will fail here.
Profile profileFromJson(const Json& json, DateCoding coding) {
    Profile p;
    p.id = uuidFromJson(member(json, "id"));
    p.name = textFromJson(member(json, "name"));
    p.avatar = avatarFromJson(member(json, "avatar"));
    p.code = textFromJson(member(json, "code"));
    p.connections = uuidsFromJson(member(json, "connections"));
    p.privatePreview = boolFromJson(member(json, "privatePreview"));
    p.paused = boolFromJson(member(json, "paused"));
    p.state = textFromJson(member(json, "state"));
    p.stateUntil = dateFromJson(member(json, "stateUntil"), coding);
    p.stateRecipients = uuidsFromJson(member(json, "stateRecipients"));
    return p;
}

Json toJson(const Moment& m, DateCoding coding) {
    Json json = Json::object();
    json["id"] = toJson(m.id);
    json["sender"] = toJson(m.sender);
    json["recipient"] = toJson(m.recipient);
    json["gesture"] = toJson(m.gesture);
    json["text"] = toJson(m.text);
    json["date"] = toJson(m.date, coding);
    return json;
}

Moment momentFromJson(const Json& json, DateCoding coding) {
    // Values are matched to Moment's fields by position. The three ids share a type, so a swapped
    // pair would still compile.
    return Moment{
        uuidFromJson(member(json, "id")),        uuidFromJson(member(json, "sender")),
        uuidFromJson(member(json, "recipient")), gestureFromJson(member(json, "gesture")),
        textFromJson(member(json, "text")),      dateFromJson(member(json, "date"), coding),
    };
}

Json toJson(const Archive& a, DateCoding coding) {
    Json json = Json::object();
    json["profiles"] = profilesToJson(a.profiles, coding);
    Json moments = Json::array();
    for (const Moment& m : a.moments)
        moments.push_back(toJson(m, coding));
    json["moments"] = std::move(moments);
    // Unset optionals are left out instead of written as null. A set but empty list is still
    // written, as [], so it reads back as set.
    if (a.active)
        json["active"] = toJson(*a.active);
    if (a.selected)
        json["selected"] = toJson(*a.selected);
    if (a.internetPeople) {
        Json people = Json::object();
        for (auto it = a.internetPeople->constBegin(); it != a.internetPeople->constEnd(); ++it)
            people[it.key().toStdString()] = profilesToJson(it.value(), coding);
        json["internetPeople"] = std::move(people);
    }
    if (a.delivered)
        json["delivered"] = uuidsToJson(*a.delivered);
    if (a.showOwnAvatar)
        json["showOwnAvatar"] = *a.showOwnAvatar;
    return json;
}

Archive archiveFromJson(const Json& json, DateCoding coding) {
    Archive a;
    a.profiles = profilesFromJson(member(json, "profiles"), coding);
    for (const Json& item : expectArray(member(json, "moments"), "moments"))
        a.moments.append(momentFromJson(item, coding));
    if (const Json* v = optionalMember(json, "active"))
        a.active = uuidFromJson(*v);
    if (const Json* v = optionalMember(json, "selected"))
        a.selected = uuidFromJson(*v);
    if (const Json* v = optionalMember(json, "internetPeople")) {
        QMap<QString, QList<Profile>> people;
        // expectObject() returns *v itself, so begin() and v->end() belong to the same object.
        for (auto it = expectObject(*v, "internetPeople").begin(); it != v->end(); ++it) {
            // Keys are profile ids: read in either case, kept in the upper case they are looked
            // up by.
            const auto id = parseUuid(QString::fromStdString(it.key()));
            if (!id)
                fail("internetPeople key is not a UUID");
            // Two keys that differ only in letter case become one here, and the one visited later
            // replaces the other.
            people.insert(uuidText(*id), profilesFromJson(it.value(), coding));
        }
        a.internetPeople = std::move(people);
    }
    if (const Json* v = optionalMember(json, "delivered"))
        a.delivered = uuidsFromJson(*v);
    if (const Json* v = optionalMember(json, "showOwnAvatar"))
        a.showOwnAvatar = boolFromJson(*v);
    return a;
}

Json parseJson(const QByteArray& bytes) {
    // The parser takes a NUL byte for the end of the input and would ignore whatever follows.
    if (bytes.contains('\0'))
        fail("NUL byte in the document");
    // The library's own exception is turned into a JsonError, so callers see one error type for
    // bad syntax and bad content alike.
    try {
        return Json::parse(bytes.constBegin(), bytes.constEnd());
    } catch (const nlohmann::json::exception& e) {
        fail(e.what());
    }
}

QByteArray dumpJson(const Json& json) {
    const std::string text = json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

// The bytes must equal dumpJson(toJson(archive)), which the fuzz target checks, so a change to the
// toJson() functions needs the same change in the streaming writer.
QByteArray encodeLibrary(const Archive& archive) {
    return libraryBytes(archive);
}

// This must accept the same inputs as parseJson() followed by archiveFromJson(), and give an equal
// archive; a rule changed on one side has to change on the other.
std::optional<Archive> decodeLibrary(const QByteArray& bytes) {
    return readLibrary(bytes);
}

} // namespace tillow
