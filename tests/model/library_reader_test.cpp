// The streaming library reader gives what the whole-document reader gives, for every input.
#include "model/json.h"
#include "model/library_reader.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace tillow;

namespace {

// The whole-document reading: parse everything, then read the records.
std::optional<Archive> documentRead(const QByteArray& bytes) {
    // Either exception counts as no archive, so broken syntax and a well-formed text with a bad
    // record give the same empty result. Any other exception passes through and fails the test.
    try {
        return archiveFromJson(parseJson(bytes));
    } catch (const JsonError&) {
        return std::nullopt;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

// Demands the same verdict first, then the same content. It does not say which verdict is right,
// so a case passes when both readers refuse the text.
void expectSameReading(const QByteArray& bytes, const std::string& what) {
    const auto streamed = readLibrary(bytes);
    const auto whole = documentRead(bytes);
    // A failed ASSERT leaves only this helper, so the caller's loop goes on with the next input.
    // It also guards the dereference of both optionals below.
    ASSERT_EQ(streamed.has_value(), whole.has_value()) << what;
    if (streamed) {
        // Comparing the encoded bytes covers every field that is written, and is stricter on dates
        // than ==, for which 0.0 equals -0.0.
        EXPECT_EQ(encodeLibrary(*streamed), encodeLibrary(*whole)) << what;
    }
}

// The tests cut this text up by position: it must end in a brace, keep date as its last key and
// have no escaped quotes or nested objects.
const std::string kMoment = R"({"id":"0A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9",)"
                            R"("sender":"6F1C2A9E-0B3D-4C5E-8F7A-1B2C3D4E5F60",)"
                            R"("recipient":"6F1C2A9E-0B3D-4C5E-8F7A-1B2C3D4E5F60",)"
                            R"("gesture":"wave","text":"Hi","date":12.25})";
// Differs from kMoment in id, gesture, text and date, so a swapped, lost or wrongly kept moment
// shows in the encoding.
const std::string kOtherMoment = R"({"id":"1A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9",)"
                                 R"("sender":"6F1C2A9E-0B3D-4C5E-8F7A-1B2C3D4E5F60",)"
                                 R"("recipient":"6F1C2A9E-0B3D-4C5E-8F7A-1B2C3D4E5F60",)"
                                 R"("gesture":"hug","text":"Ho","date":-0.0})";
const std::string kBroken = R"({"id":"nope"})";

// The caller passes the moments key together with its value, so a case can repeat the key or give
// it a value of another type. The extra part must start with a comma.
std::string library(const std::string& momentsPart, const std::string& extra = "") {
    return R"({"profiles":[],)" + momentsPart + extra + "}";
}

TEST(LibraryReader, AgreesWithTheDocumentReader) {
    // With a repeated key, a bad moment may not end the reading at once, since a later array can
    // replace it, and a good array may not be kept when a broken one follows. Cases that add a key
    // drop the final brace of kMoment with substr and close it again. The cut at 120 characters
    // falls just after the opening quote of "recipient": 26 characters come before the moment, and
    // 93 of its own take it past the sender.
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"two moments", library(R"("moments":[)" + kMoment + "," + kOtherMoment + "]")},
        {"no moments", library(R"("moments":[])")},
        {"a broken moment", library(R"("moments":[)" + kMoment + "," + kBroken + "]")},
        {"a number for a moment", library(R"("moments":[)" + kMoment + ",3]")},
        {"an array for a moment", library(R"("moments":[[)" + kMoment + "]]")},
        {"moments not an array", library(R"("moments":{"a":[]})")},
        {"moments null", library(R"("moments":null)")},
        // A repeated key: the last value counts, as the document reader keeps it.
        {"broken, then good moments",
         library(R"("moments":[)" + kBroken + R"(],"moments":[)" + kMoment + "]")},
        {"good, then broken moments",
         library(R"("moments":[)" + kMoment + R"(],"moments":[)" + kBroken + "]")},
        {"moments, then a number", library(R"("moments":[)" + kMoment + R"(],"moments":5)")},
        {"a number, then moments", library(R"("moments":5,"moments":[)" + kOtherMoment + "]")},
        {"moments twice", library(R"("moments":[)" + kMoment + R"(],"moments":[)" + kOtherMoment +
                                  "," + kMoment + "]")},
        // "moments" below the top level is any other key.
        {"moments key inside a value",
         library(R"("moments":[)" + kMoment + "]", R"(,"other":{"moments":[1,{"x":[]}]})")},
        {"moment with an extra nested key",
         library(R"("moments":[)" + kMoment.substr(0, kMoment.size() - 1) +
                 R"(,"extra":{"moments":[[]]}}])")},
        {"garbage after the document", library(R"("moments":[)" + kMoment + "]") + "x"},
        {"cut inside a moment", library(R"("moments":[)" + kMoment).substr(0, 120)},
        {"top level array of moments", "[" + kMoment + "]"},
        {"top level moments only", R"({"moments":[)" + kMoment + "]}"},
        {"a scalar", "7"},
    };
    for (const auto& c : cases)
        expectSameReading(QByteArray::fromStdString(c.text), c.what);
}

// What a moment may hold, read by the quick path where it can and by the parser where it cannot.
TEST(LibraryReader, AgreesOnMomentValues) {
    // Gives a library whose single moment has one value replaced. The key must be one that kMoment
    // has, and the value is raw JSON, so a string brings its own quotes: with("date", "-0") turns
    // "date":12.25} into "date":-0}.
    const auto with = [](const std::string& key, const std::string& value) {
        // Quotes and colon are part of the marker, so "id" cannot match inside another key or
        // value.
        const std::string marker = "\"" + key + "\":";
        std::string moment = kMoment;
        const auto at = moment.find(marker) + marker.size();
        // The date is a bare number that runs to the closing brace. The other values are strings:
        // the search starts one past the opening quote, and the + 1 takes the closing quote along.
        const auto end = key == "date" ? moment.find('}', at) : moment.find('"', at + 1) + 1;
        moment.replace(at, end - at, value);
        return library(R"("moments":[)" + moment + "]");
    };
    // Raw literals hand backslash escapes to the JSON reader unchanged, while ordinary ones such
    // as "\xc0\x80" put the bytes themselves into the text. The cases sit on both sides of each
    // limit: 2^64 - 1 is the largest unsigned integer the parser holds and 2^64 becomes a double;
    // 1e400 has no finite double and is refused, while 1e-400 shrinks to zero.
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"simple escapes", with("text", R"("a\"b\\c\/d\b\f\n\r\te")")},
        {"a \\u escape", with("text", R"("caf\u00e9 \ud83d\ude00")")},
        {"a lone surrogate escape", with("text", R"("\ud83d")")},
        {"UTF-8 text", with("text", "\"caf\xc3\xa9 \xe2\x80\x99 \xf0\x9f\x98\x80\"")},
        {"DEL", with("text", "\"\x7f\"")},
        {"overlong UTF-8", with("text", "\"\xc0\x80\"")},
        {"UTF-8 surrogate", with("text", "\"\xed\xa0\x80\"")},
        {"beyond U+10FFFF", with("text", "\"\xf4\x90\x80\x80\"")},
        {"cut UTF-8", with("text", "\"\xe2\x80\"")},
        {"a control character", with("text", "\"a\tb\"")},
        {"an unknown escape", with("text", R"("\q")")},
        {"text a number", with("text", "5")},
        {"lower-case id", with("id", R"("0a1b2c3d-4e5f-4071-8293-a4b5c6d7e8f9")")},
        {"id with an escape", with("id", R"("0A1B2C3D\u002d4E5F-4071-8293-A4B5C6D7E8F9")")},
        {"unknown gesture", with("gesture", R"("dance")")},
        {"date -0", with("date", "-0")},
        {"date -0.0", with("date", "-0.0")},
        {"date with exponent", with("date", "1.5E+3")},
        {"date 2^64", with("date", "18446744073709551616")},
        {"date 2^64 - 1", with("date", "18446744073709551615")},
        {"date -2^63 - 1", with("date", "-9223372036854775809")},
        {"date overflow", with("date", "1e400")},
        {"date underflow", with("date", "1e-400")},
        {"date leading zero", with("date", "012")},
        {"date bare point", with("date", "1.")},
        {"date plus", with("date", "+1")},
        {"date string", with("date", R"("1")")},
        {"date true", with("date", "true")},
        {"spaces everywhere", " \r\n\t" + with("date", " 3 ") + " \n"},
        {"keys in another order", library(R"("moments":[{"date":1,"text":"t","gesture":"hug",)"
                                          R"("recipient":"6F1C2A9E-0B3D-4C5E-8F7A-1B2C3D4E5F60",)"
                                          R"("sender":"6F1C2A9E-0B3D-4C5E-8F7A-1B2C3D4E5F60",)"
                                          R"("id":"0A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9"}])")},
        {"a key twice in a moment",
         library(R"("moments":[)" + kMoment.substr(0, kMoment.size() - 1) +
                 R"(,"text":"again"}])")},
        {"an extra key in a moment",
         library(R"("moments":[)" + kMoment.substr(0, kMoment.size() - 1) + R"(,"mood":1}])")},
        {"a key missing", library(R"("moments":[{"id":"0A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9"}])")},
        {"other keys first",
         R"({"active":"6F1C2A9E-0B3D-4C5E-8F7A-1B2C3D4E5F60","delivered":[],"profiles":[],)"
         R"("moments":[)" +
             kMoment + R"(],"showOwnAvatar":false})"},
        {"a top-level key twice", library(R"("moments":[],"profiles":[])")},
        {"a top-level key with an escape", R"({"profiles":[],"mom\u0065nts":[]})"},
        {"a value with brackets in strings",
         library(R"("moments":[])", R"(,"x":{"a":"]}[{\"","b":[1,{"c":null}]})")},
        {"an unclosed value", library(R"("moments":[])", R"(,"x":[1,2)")},
        {"a mismatched bracket", library(R"("moments":[])", R"(,"x":[1,2})")},
    };
    for (const auto& c : cases)
        expectSameReading(QByteArray::fromStdString(c.text), c.what);
    // The quick path reads plain libraries, the parser the rest: both agree on these too.
    EXPECT_TRUE(readLibrary(QByteArray::fromStdString(with("date", "-0"))));
    // Agreement also holds when both readers refuse a text, so this asks outright that an escaped
    // character can be read.
    EXPECT_TRUE(readLibrary(QByteArray::fromStdString(with("text", R"("caf\u00e9")"))));
}

TEST(LibraryReader, AgreesOnTheFuzzSeeds) {
    // The macro must be a string literal set by the build, as it is pasted into QStringLiteral.
    const QDir corpus(QStringLiteral(TM_FUZZ_CORPUS));
    const QStringList seeds = corpus.entryList(QDir::Files);
    // A wrong or missing directory lists no files, and the loop would then pass without reading
    // anything.
    ASSERT_FALSE(seeds.isEmpty());
    for (const QString& name : seeds) {
        QFile file(corpus.filePath(name));
        // ASSERT ends the test at the first seed that cannot be opened; otherwise two readings of
        // empty bytes would agree and hide it.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray bytes = file.readAll();
        // The whole seed is compared first. The prefixes that follow grow in steps of seven bytes,
        // from 0, 7 and 14 up to just below the full length.
        expectSameReading(bytes, name.toStdString());
        // Every cut of a seed, too: the reader meets the end anywhere.
        for (qsizetype cut = 0; cut < bytes.size(); cut += 7)
            expectSameReading(bytes.left(cut), name.toStdString() + " cut");
    }
}

} // namespace
