#include "model/library_reader.h"

#include "model/json.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace tillow {

namespace {

// Builds the document as the library parser would, except the elements of the top-level
// "moments" array: each is built alone, turned into a Moment and dropped. The array itself stays
// empty in the document.
class LibraryBuilder {
public:
    using String = Json::string_t;

    Json root;
    QList<Moment> moments;
    // A moment of the streamed array did not read; the array is the document's unless a later
    // "moments" key replaces it, as a repeated key does in the document.
    bool momentsFailed = false;

    bool null() { return value(nullptr); }
    bool boolean(bool v) { return value(v); }
    bool number_integer(Json::number_integer_t v) { return value(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return value(v); }
    bool number_float(Json::number_float_t v, const String&) { return value(v); }
    bool string(String& v) { return value(std::move(v)); }
    bool binary(Json::binary_t& v) { return value(Json::binary(std::move(v))); }

    bool start_object(std::size_t) {
        stack_.push_back(place(Json::value_t::object));
        return true;
    }
    bool key(String& name) {
        atMomentsKey_ = stack_.size() == 1 && name == "moments";
        element_ = &(*stack_.back())[name];
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) {
        const bool streamed = atMomentsKey_ && stack_.size() == 1;
        stack_.push_back(place(Json::value_t::array));
        if (streamed) {
            momentsArray_ = stack_.back();
            moments.clear();
            momentsFailed = false;
        }
        return true;
    }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        return false;
    }

private:
    // Where the next value goes: the root, the next element of the array on top, or the value of
    // the key just read. An element of the streamed moments goes to the scratch value.
    Json* place(Json v) {
        if (stack_.empty()) {
            root = std::move(v);
            return &root;
        }
        Json* top = stack_.back();
        if (top == momentsArray_) {
            scratch_ = std::move(v);
            return &scratch_;
        }
        if (top->is_array()) {
            top->push_back(std::move(v));
            return &top->back();
        }
        *element_ = std::move(v);
        atMomentsKey_ = false;
        return element_;
    }

    template <typename T> bool value(T&& v) {
        place(Json(std::forward<T>(v)));
        if (!stack_.empty() && stack_.back() == momentsArray_)
            takeMoment();
        return true;
    }

    bool close() {
        const Json* closed = stack_.back();
        stack_.pop_back();
        if (closed == momentsArray_)
            momentsArray_ = nullptr;
        else if (!stack_.empty() && stack_.back() == momentsArray_)
            takeMoment();
        return true;
    }

    void takeMoment() {
        if (!momentsFailed) {
            try {
                moments.append(momentFromJson(scratch_, DateCoding::Library));
            } catch (const JsonError&) {
                momentsFailed = true;
            } catch (const nlohmann::json::exception&) {
                momentsFailed = true;
            }
        }
        scratch_ = Json();
    }

    std::vector<Json*> stack_;
    Json* element_ = nullptr;
    bool atMomentsKey_ = false;
    Json* momentsArray_ = nullptr;
    Json scratch_;
};

// The common shape of the library, read straight from the bytes: a top-level object whose keys
// appear once each, "moments" an array of plain moment objects (the six keys once each, strings
// without \u escapes, finite numbers as dates). Every other top-level value is handed whole to
// the JSON parser. Whatever falls outside this shape, or does not read, goes to the general
// reader, which decides; so this path only ever agrees with it.
class PlainLibrary {
public:
    explicit PlainLibrary(const QByteArray& bytes)
        : at_(bytes.constData())
        , end_(bytes.constData() + bytes.size()) {}

    std::optional<Archive> read() {
        Json root = Json::object();
        QList<Moment> moments;
        bool sawMoments = false;
        space();
        if (!take('{'))
            return std::nullopt;
        space();
        if (!take('}')) {
            for (;;) {
                std::string key;
                if (!plainString(key))
                    return std::nullopt;
                space();
                if (!take(':'))
                    return std::nullopt;
                space();
                if (root.contains(key))
                    return std::nullopt;
                if (key == "moments") {
                    if (!momentList(moments))
                        return std::nullopt;
                    root[key] = Json::array();
                    sawMoments = true;
                } else {
                    const char* from = at_;
                    if (!skipValue())
                        return std::nullopt;
                    try {
                        root[key] = parseJson(QByteArray::fromRawData(from, at_ - from));
                    } catch (const JsonError&) {
                        return std::nullopt;
                    }
                }
                space();
                if (take(','))
                    space();
                else if (take('}'))
                    break;
                else
                    return std::nullopt;
            }
        }
        space();
        if (at_ != end_ || !sawMoments)
            return std::nullopt;
        Archive archive = archiveFromJson(root, DateCoding::Library); // throws: not plain
        archive.moments = std::move(moments);
        return archive;
    }

private:
    bool take(char c) {
        if (at_ == end_ || *at_ != c)
            return false;
        ++at_;
        return true;
    }

    void space() {
        while (at_ != end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t'))
            ++at_;
    }

    // Continuation bytes of one well-formed UTF-8 sequence (the parser's rule) after `lead`.
    bool utf8Tail(unsigned char lead) {
        unsigned char low = 0x80, high = 0xBF;
        int count = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            count = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            count = 2;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            count = 3;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        for (int i = 0; i < count; ++i) {
            if (at_ == end_)
                return false;
            const auto c = static_cast<unsigned char>(*at_);
            if (c < low || c > high)
                return false;
            ++at_;
            low = 0x80;
            high = 0xBF;
        }
        return true;
    }

    // A string with the simple escapes only, as UTF-8.
    bool plainString(std::string& out) {
        if (!take('"'))
            return false;
        for (;;) {
            const char* run = at_;
            while (at_ != end_) {
                const auto c = static_cast<unsigned char>(*at_);
                if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80)
                    break;
                ++at_;
            }
            out.append(run, std::size_t(at_ - run));
            if (at_ == end_)
                return false;
            const auto c = static_cast<unsigned char>(*at_);
            if (c == '"') {
                ++at_;
                return true;
            }
            if (c < 0x20)
                return false;
            if (c >= 0x80) {
                const char* from = at_++;
                if (!utf8Tail(c))
                    return false;
                out.append(from, std::size_t(at_ - from));
                continue;
            }
            ++at_; // backslash
            if (at_ == end_)
                return false;
            switch (*at_++) {
            case '"':
                out.push_back('"');
                break;
            case '\\':
                out.push_back('\\');
                break;
            case '/':
                out.push_back('/');
                break;
            case 'b':
                out.push_back('\b');
                break;
            case 'f':
                out.push_back('\f');
                break;
            case 'n':
                out.push_back('\n');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case 't':
                out.push_back('\t');
                break;
            default:
                return false; // \u and anything else
            }
        }
    }

    bool plainText(QString& out) {
        std::string utf8;
        if (!plainString(utf8))
            return false;
        out = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
        return true;
    }

    bool plainUuid(QUuid& out) {
        QString text;
        if (!plainText(text))
            return false;
        const auto id = parseUuid(text);
        if (!id)
            return false;
        out = *id;
        return true;
    }

    // A JSON number, read as the parser reads it: whole numbers as 64-bit integers, the rest as
    // the nearest double; a whole number beyond 64 bits or a value out of range is left to the
    // parser.
    bool plainNumber(double& out) {
        const char* from = at_;
        const bool negative = take('-');
        if (at_ == end_ || !std::isdigit(static_cast<unsigned char>(*at_)))
            return false;
        if (*at_ == '0')
            ++at_;
        else
            while (at_ != end_ && std::isdigit(static_cast<unsigned char>(*at_)))
                ++at_;
        bool whole = true;
        if (take('.')) {
            whole = false;
            if (at_ == end_ || !std::isdigit(static_cast<unsigned char>(*at_)))
                return false;
            while (at_ != end_ && std::isdigit(static_cast<unsigned char>(*at_)))
                ++at_;
        }
        if (at_ != end_ && (*at_ == 'e' || *at_ == 'E')) {
            whole = false;
            ++at_;
            if (!take('+'))
                take('-');
            if (at_ == end_ || !std::isdigit(static_cast<unsigned char>(*at_)))
                return false;
            while (at_ != end_ && std::isdigit(static_cast<unsigned char>(*at_)))
                ++at_;
        }
        // from_chars rounds as strtod does, whatever the locale; out of range is left alone.
        std::from_chars_result done{};
        if (whole && negative) {
            long long value = 0;
            done = std::from_chars(from, at_, value);
            out = double(value);
        } else if (whole) {
            unsigned long long value = 0;
            done = std::from_chars(from, at_, value);
            out = double(value);
        } else {
            done = std::from_chars(from, at_, out);
        }
        return done.ec == std::errc() && done.ptr == at_ && std::isfinite(out);
    }

    bool momentList(QList<Moment>& moments) {
        if (!take('['))
            return false;
        space();
        if (take(']'))
            return true;
        for (;;) {
            Moment moment{QUuid(), QUuid(), QUuid(), Gesture::idle, QString(), Date()};
            if (!plainMoment(moment))
                return false;
            moments.append(std::move(moment));
            space();
            if (take(','))
                space();
            else
                return take(']');
        }
    }

    bool plainMoment(Moment& m) {
        if (!take('{'))
            return false;
        enum : unsigned {
            Id = 1,
            Sender = 2,
            Recipient = 4,
            GestureKey = 8,
            Text = 16,
            DateKey = 32
        };
        unsigned seen = 0;
        space();
        for (;;) {
            std::string key;
            if (!plainString(key))
                return false;
            space();
            if (!take(':'))
                return false;
            space();
            unsigned bit = 0;
            bool ok = false;
            if (key == "id") {
                bit = Id;
                ok = plainUuid(m.id);
            } else if (key == "sender") {
                bit = Sender;
                ok = plainUuid(m.sender);
            } else if (key == "recipient") {
                bit = Recipient;
                ok = plainUuid(m.recipient);
            } else if (key == "gesture") {
                bit = GestureKey;
                QString raw;
                const auto gesture = plainText(raw) ? gestureFromRawValue(raw) : std::nullopt;
                ok = gesture.has_value();
                if (ok)
                    m.gesture = *gesture;
            } else if (key == "text") {
                bit = Text;
                ok = plainText(m.text);
            } else if (key == "date") {
                bit = DateKey;
                ok = plainNumber(m.date.sinceReference);
            }
            if (!ok || (seen & bit))
                return false;
            seen |= bit;
            space();
            if (take(','))
                space();
            else if (take('}'))
                return seen == 63;
            else
                return false;
        }
    }

    // Past one value of any kind; its content is checked by the parser afterwards.
    bool skipValue() {
        std::vector<char> open;
        do {
            space();
            if (at_ == end_)
                return false;
            const char c = *at_;
            if (c == '"') {
                ++at_;
                while (at_ != end_ && *at_ != '"')
                    at_ += *at_ == '\\' && at_ + 1 != end_ ? 2 : 1;
                if (!take('"'))
                    return false;
            } else if (c == '{' || c == '[') {
                open.push_back(c == '{' ? '}' : ']');
                ++at_;
            } else if (c == '}' || c == ']') {
                if (open.empty() || open.back() != c)
                    return false;
                open.pop_back();
                ++at_;
            } else if (c == ',' || c == ':') {
                if (open.empty())
                    return false;
                ++at_;
            } else {
                // A number or a literal: up to the next delimiter.
                const char* from = at_;
                while (at_ != end_ && !std::strchr(",:]} \n\r\t\"{[", *at_))
                    ++at_;
                if (at_ == from)
                    return false;
            }
        } while (!open.empty());
        return true;
    }

    const char* at_;
    const char* end_;
};

} // namespace

std::optional<Archive> readLibrary(const QByteArray& bytes) {
    // The parser takes a NUL byte for the end of the input and would ignore whatever follows.
    if (bytes.contains('\0'))
        return std::nullopt;
    try {
        if (auto plain = PlainLibrary(bytes).read())
            return plain;
    } catch (const JsonError&) {
    } catch (const nlohmann::json::exception&) {
    }
    LibraryBuilder builder;
    try {
        if (!Json::sax_parse(bytes.constBegin(), bytes.constEnd(), &builder))
            return std::nullopt;
        if (builder.momentsFailed)
            return std::nullopt;
        Archive archive = archiveFromJson(builder.root, DateCoding::Library);
        archive.moments = std::move(builder.moments);
        return archive;
    } catch (const JsonError&) {
        return std::nullopt;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

} // namespace tillow
