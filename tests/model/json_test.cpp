/*
 * Checks how profiles, moments and whole archives become JSON text and come back. The writing side
 * is pinned by exact bytes, key order and date values, and a full archive makes the round trip
 * under both date codings. For the reading side, validLibrary() builds a good document that the
 * tests patch, and read() passes the text to decodeLibrary(), which gives an empty optional when a
 * required part is missing or has the wrong form. The last tests read the fuzz seeds from disk and
 * compare blank records with freshly made ones.
 */
#include "model/json.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace tillow;

namespace {

// Upper-case hex, the form uuidText writes, so the ids compare directly with output; their letters
// also make the lower-case tests meaningful.
const char* kId = "6F1C2A9E-0B3D-4C5E-8F7A-1B2C3D4E5F60";
const char* kOther = "0A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9";

Profile sampleProfile() {
    Profile p("Robin", Avatar::preset("human-2", 1));
    // The constructor draws an id and a code at random. Only the id is replaced by a fixed one, so
    // two samples still differ in their code.
    p.id = *parseUuid(kId);
    p.connections = {*parseUuid(kOther)};
    p.privatePreview = true;
    p.state = QString::fromUtf8("Quiet time \u2019\u2026");
    // The half is exact in binary, which lets the round-trip test compare this date with plain
    // equality.
    p.stateUntil = Date{1234.5};
    p.stateRecipients = {*parseUuid(kOther)};
    return p;
}

// A valid library document, as text, with one profile and one moment.
std::string validLibrary(const std::string& profilePatch = "", const std::string& momentPatch = "",
                         const std::string& tail = "") {
    // A patch must start with a comma and lands after the standard keys, just before the closing
    // brace. It can add an unknown key or repeat a known one, and the last value of a repeated key
    // counts: with ,"paused":0 the object holds paused twice and the reader sees 0.
    const std::string profile =
        std::string(R"({"id":")") + kId +
        R"(","name":"Robin","avatar":{"character":"fox","style":0,"traits":{"skinTone":"Medium"}},)"
        R"("code":"ABCD1234","connections":[],"privatePreview":false,"paused":false,"state":"Awake",)"
        R"("stateUntil":0,"stateRecipients":[])" +
        profilePatch + "}";
    const std::string moment = std::string(R"({"id":")") + kOther + R"(","sender":")" + kId +
                               R"(","recipient":")" + kOther +
                               R"(","gesture":"wave","text":"Hi","date":12.25)" + momentPatch + "}";
    // The tail goes behind the moments array, so its keys sit at the top level, next to profiles
    // and moments.
    return R"({"profiles":[)" + profile + R"(],"moments":[)" + moment + "]" + tail + "}";
}

std::optional<Archive> read(const std::string& text) {
    return decodeLibrary(QByteArray::fromStdString(text));
}

} // namespace

TEST(LibraryJson, EmptyLibraryWritesTwoKeys) {
    // Optional fields that are unset leave no key behind, not even a null.
    EXPECT_EQ(encodeLibrary(Archive()), R"({"profiles":[],"moments":[]})");
    const auto back = decodeLibrary(encodeLibrary(Archive()));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->profiles.isEmpty());
    EXPECT_TRUE(back->moments.isEmpty());
    // This asks whether each optional holds a value, so a showOwnAvatar that is present but false
    // would fail as well.
    EXPECT_FALSE(back->active || back->selected || back->internetPeople || back->delivered ||
                 back->showOwnAvatar);
}

TEST(LibraryJson, KeysInFieldOrderAndUpperCaseIds) {
    // Plain nlohmann objects sort their keys, which would put avatar first. The list below holds
    // only while Json keeps the order of insertion.
    const Json json = toJson(sampleProfile(), DateCoding::Library);
    std::vector<std::string> keys;
    for (auto it = json.begin(); it != json.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "avatar", "code", "connections",
                                              "privatePreview", "paused", "state", "stateUntil",
                                              "stateRecipients"}));
    EXPECT_EQ(json["id"], kId);
    EXPECT_EQ(json["avatar"].begin().key(), "character");
}

TEST(LibraryJson, FullArchiveRoundTripsInBothEncodings) {
    Archive a;
    a.profiles = {sampleProfile(), Profile("Sam", Avatar::preset("penguin"))};
    // The moment keeps the null id of a default record, so this id, and delivered below, show that
    // a null id survives the strict reader too.
    Moment m;
    m.sender = a.profiles[0].id;
    m.recipient = a.profiles[1].id;
    m.gesture = Gesture::missyou;
    m.text = QString::fromUtf8("miss you \U0001F49C");
    m.date = Date{700000000.125};
    a.moments = {m};
    a.active = a.profiles[0].id;
    a.selected = a.profiles[1].id;
    a.internetPeople = QMap<QString, QList<Profile>>{{uuidText(a.profiles[0].id), {a.profiles[1]}}};
    a.delivered = QList<QUuid>{m.id};
    a.showOwnAvatar = false;

    for (DateCoding coding : {DateCoding::Library, DateCoding::Relay}) {
        // The same coding must be used on both sides; mixing them would shift each date by
        // 978307200 seconds.
        const Archive back = archiveFromJson(parseJson(dumpJson(toJson(a, coding))), coding);
        ASSERT_EQ(back.profiles.size(), 2);
        EXPECT_EQ(back.profiles[1], a.profiles[1]); // distant past survives both epochs exactly
        // Under the relay coding 1234.5 is written as 978308434.5, and a double holds both
        // exactly.
        EXPECT_EQ(back.profiles[0].stateUntil, a.profiles[0].stateUntil);
        EXPECT_EQ(back.moments[0].id, m.id);
        EXPECT_EQ(back.moments[0].gesture, Gesture::missyou);
        EXPECT_EQ(back.moments[0].text, m.text);
        // Adding and subtracting the epoch offset can round the last bits of a double, hence a
        // tolerance here.
        EXPECT_NEAR(back.moments[0].date.sinceReference, m.date.sinceReference, 1e-6);
        EXPECT_EQ(back.active, a.active);
        EXPECT_EQ(back.selected, a.selected);
        EXPECT_EQ(back.internetPeople, a.internetPeople);
        EXPECT_EQ(back.delivered, a.delivered);
        EXPECT_EQ(back.showOwnAvatar, false);
    }
    // With no coding given, writer and reader must fall back to the same one, or the dates would
    // not match.
    EXPECT_EQ(archiveFromJson(toJson(a)).profiles[0], a.profiles[0]);
}

TEST(LibraryJson, DateEncodings) {
    Profile p = sampleProfile();
    p.stateUntil = Date{0};
    // The library coding writes the seconds as stored, counted from the reference date; the relay
    // coding adds 978307200 to count from 1970.
    EXPECT_EQ(toJson(p, DateCoding::Library)["stateUntil"], 0.0);
    EXPECT_EQ(toJson(p, DateCoding::Relay)["stateUntil"], 978307200.0);
    // A new profile has no running state: its stateUntil is the distant past, a finite number that
    // JSON can hold.
    EXPECT_EQ(toJson(Profile("x", Avatar()), DateCoding::Library)["stateUntil"], -63114076800.0);
}

TEST(LibraryJson, OptionalsAndTolerance) {
    Archive hidden;
    hidden.showOwnAvatar = false;
    // A false that was set is written, unlike an unset value. The two must stay apart.
    EXPECT_EQ(encodeLibrary(hidden), R"({"profiles":[],"moments":[],"showOwnAvatar":false})");

    const auto nulls = read(R"({"profiles":[],"moments":[],"showOwnAvatar":null,"active":null,)"
                            R"("delivered":null,"internetPeople":null})");
    // An explicit null on an optional key reads the same as leaving the key out.
    ASSERT_TRUE(nulls);
    EXPECT_FALSE(nulls->showOwnAvatar || nulls->active || nulls->delivered ||
                 nulls->internetPeople);

    // People keys are profile ids like any other: either case reads, upper case is kept.
    const auto people = read(R"({"profiles":[],"moments":[],"internetPeople":{")" +
                             QString(kId).toLower().toStdString() + R"(":[]}})");
    ASSERT_TRUE(people && people->internetPeople);
    EXPECT_EQ(people->internetPeople->keys(), QStringList{kId});

    const auto extra =
        read(validLibrary(R"(,"newerField":[1,2])", R"(,"mood":"x")", R"(,"futureKey":{"a":1})"));
    // Unknown keys in a profile, in a moment and at the top level are ignored, so a document with
    // added fields still reads.
    ASSERT_TRUE(extra);
    EXPECT_EQ(extra->profiles[0].name, "Robin");

    std::string lower = validLibrary();
    // Lowers A to F in the whole text. No key contains such a capital, so the keys stay valid;
    // only the ids and values such as the code and "Awake" change.
    for (char& c : lower)
        if (c >= 'A' && c <= 'F')
            c = char(c - 'A' + 'a');
    const auto lowered = read(lower);
    ASSERT_TRUE(lowered) << lower;
    EXPECT_EQ(uuidText(lowered->profiles[0].id), kId);

    // A whole number written as 2.0 is accepted for style, whereas 1.5 is refused in the test
    // below.
    EXPECT_TRUE(read(validLibrary(R"(,"avatar":{"character":"x","style":2.0,"traits":{}})")));

    // The ends of the range read exactly.
    const std::pair<const char*, qint64> edges[] = {
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"-9223372036854775808", std::numeric_limits<qint64>::min()},
        {"-9.2e18", qint64(-9200000000000000000)},
    };
    // A detour through double would round 9223372036854775807 up to 2^63, which no longer fits, so
    // the exact result shows that integers are read as integers. -9.2e18 is parsed as a double but
    // is whole and in range.
    for (const auto& [text, style] : edges) {
        const auto edge = read(validLibrary(std::string(R"(,"avatar":{"character":"x","style":)") +
                                            text + R"(,"traits":{}})"));
        ASSERT_TRUE(edge) << text;
        EXPECT_EQ(edge->profiles[0].avatar.style, style) << text;
    }
}

TEST(LibraryJson, ReadingIsAllOrNothing) {
    // The unpatched document must read, otherwise the patched ones below could fail for a reason
    // that has nothing to do with their patch.
    ASSERT_TRUE(read(validLibrary()));
    struct Case {
        const char* what;
        std::string text;
    };
    // Left open after the style key: each case supplies the number, the traits and the closing
    // brace. The repeated avatar then replaces the good one.
    const std::string avatar = R"(,"avatar":{"character":"fox","style":)";
    // Texts with a NUL are built with explicit lengths, since a std::string made from a plain char
    // pointer would end at the NUL and the case would test nothing. The 11 counts the NUL and the
    // ten characters after it.
    const Case cases[] = {
        {"not JSON", "{profiles:"},
        {"empty", ""},
        {"top level array", "[]"},
        {"missing moments", R"({"profiles":[]})"},
        {"missing profiles", R"({"moments":[]})"},
        {"profiles not array", R"({"profiles":{},"moments":[]})"},
        {"unknown gesture", validLibrary("", R"(,"gesture":"dance")")},
        {"capitalised gesture", validLibrary("", R"(,"gesture":"Wave")")},
        {"bad UUID", validLibrary(R"(,"id":"not-a-uuid")")},
        {"braced UUID", validLibrary("", R"(,"sender":"{6F1C2A9E-0B3D-4C5E-8F7A-1B2C3D4E5F60}")")},
        {"non-integer style", validLibrary(avatar + R"(1.5,"traits":{}})")},
        {"string style", validLibrary(avatar + R"("1","traits":{}})")},
        // Whole numbers beyond the 64-bit range, which a wrapping read would turn into -1 or -2^63.
        {"style 2^64 - 1", validLibrary(avatar + R"(18446744073709551615,"traits":{}})")},
        {"style 2^63", validLibrary(avatar + R"(9223372036854775808,"traits":{}})")},
        {"style -2^63 - 1", validLibrary(avatar + R"(-9223372036854775809,"traits":{}})")},
        {"style 1e19", validLibrary(avatar + R"(1e19,"traits":{}})")},
        {"style 2^63 as a fraction",
         validLibrary(avatar + R"(9223372036854775808.0,"traits":{}})")},
        // The parser stops at a NUL; the bytes after it must not be dropped silently.
        {"NUL then more", validLibrary() + std::string("\0{\"more\":1}", 11)},
        {"trailing NUL", validLibrary() + std::string(1, '\0')},
        {"NUL in a string", validLibrary(R"(,"name":"a)" + std::string(1, '\0') + R"(b")")},
        {"trait not a string", validLibrary(avatar + R"(0,"traits":{"skinTone":3}})")},
        {"bool as number", validLibrary(R"(,"paused":0)")},
        {"name as number", validLibrary(R"(,"name":7)")},
        {"date as string", validLibrary("", R"(,"date":"today")")},
        {"bad active", R"({"profiles":[],"moments":[],"active":"nope"})"},
        {"delivered holds a number", R"({"profiles":[],"moments":[],"delivered":[1]})"},
        {"people without stateRecipients",
         R"({"profiles":[],"moments":[],"internetPeople":{")" + std::string(kId) + R"(":[{"id":")" +
             std::string(kId) +
             R"(","name":"a","avatar":{"character":"fox","style":0,"traits":{}},"code":"c",)"
             R"("connections":[],"privatePreview":false,"paused":false,"state":"Awake","stateUntil":0}]}})"},
        {"people key not a UUID", R"({"profiles":[],"moments":[],"internetPeople":{"me":[]}})"},
        {"showOwnAvatar not bool", R"({"profiles":[],"moments":[],"showOwnAvatar":"yes"})"},
        {"invalid UTF-8", std::string(R"({"profiles":[],"moments":[],"x":")") + "\xff\xfe" + "\"}"},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(read(c.text)) << c.what;

    // A required key that is missing fails the whole document, whichever record holds it.
    for (const char* key : {"\"code\"", "\"stateUntil\"", "\"traits\""}) {
        std::string text = validLibrary();
        const auto at = text.find(key);
        // Putting an x after the opening quote renames the key, so "code" becomes "xcode". The
        // document stays valid JSON and the unknown key is ignored, which leaves the missing key
        // as the only reason to fail.
        text.replace(at, 1, "\"x");
        EXPECT_FALSE(read(text)) << key;
    }
}

// The fuzzer starts from these seeds; a seed meant to read must read, or the fuzzer never gets
// past the shape checks into the records behind it.
TEST(LibraryJson, FuzzSeedsReachTheirRecords) {
    const auto seed = [](const char* name) {
        QFile file(QStringLiteral(TM_FUZZ_CORPUS "/") + QLatin1String(name));
        // EXPECT is used because ASSERT cannot stand in a lambda that returns a value. If the file
        // does not open, readAll gives no bytes and decoding fails, so without this check the
        // seeds expected to fail would pass unnoticed.
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        return decodeLibrary(file.readAll());
    };
    EXPECT_TRUE(seed("empty.json"));
    EXPECT_TRUE(seed("full.json"));
    EXPECT_FALSE(seed("broken-moment.json"));
    EXPECT_FALSE(seed("truncated.json"));

    const auto several = seed("several.json");
    ASSERT_TRUE(several);
    // Lower bounds, so records can be added to the seed without touching this test. Two entries or
    // more let the reader go from one element to the next.
    EXPECT_GE(several->profiles.size(), 2);
    EXPECT_GE(several->moments.size(), 3);
    ASSERT_TRUE(several->delivered);
    EXPECT_GE(several->delivered->size(), 2);
    EXPECT_TRUE(several->selected);
    ASSERT_TRUE(several->internetPeople);
    EXPECT_GE(several->internetPeople->size(), 2);
    // Compared with false and not just tested for presence, so a missing key fails as well.
    EXPECT_EQ(several->showOwnAvatar, false);
}

// Default records are blanks to read into: no random id, no clock. A profile made from a name
// and an avatar is a new one, with an id and an invitation code of its own.
TEST(Records, DefaultsDrawNothingAndNewProfilesAreFresh) {
    const Profile blank;
    EXPECT_TRUE(blank.id.isNull());
    EXPECT_TRUE(blank.code.isEmpty());
    const Moment moment;
    EXPECT_TRUE(moment.id.isNull());
    EXPECT_EQ(moment.date, Date{});

    const Profile a(QStringLiteral("A"), Avatar::preset(QStringLiteral("fox")));
    const Profile b(QStringLiteral("A"), Avatar::preset(QStringLiteral("fox")));
    EXPECT_FALSE(a.id.isNull());
    // Same name and same avatar, yet different ids and codes: neither is derived from the
    // arguments.
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(a.code.size(), 8);
    EXPECT_NE(a.code, b.code);
}
