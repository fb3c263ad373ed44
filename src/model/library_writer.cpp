/*
 * Turns an archive into the bytes of the library file by appending to one buffer in a fixed key
 * order. Moments and ids are written by hand, while profiles, the people map and dates go through
 * toJson() and dumpJson(), so both routes have to keep the same JSON notation. Optional parts are
 * written only when set, which keeps an unset value distinct from an empty list or a false. The
 * helpers append one complete value each and no comma before it; separators between elements are
 * placed by the loop that calls them.
 */
#include "model/library_writer.h"

#include "model/json.h"

namespace tillow {

namespace {

// The same escapes as the JSON writer of the model: quote, backslash and control characters;
// everything else (valid UTF-8 from QString) goes out as it is.
void appendString(QByteArray& out, const QString& text) {
    static const char hex[] = "0123456789abcdef";
    const QByteArray utf8 = text.toUtf8();
    out.append('"');
    qsizetype plainFrom = 0;
    // Bytes that need no escape gather in a run starting at plainFrom and are copied together when
    // an escape or the end comes. For a, newline, b the newline at i = 1 copies one byte, moves
    // plainFrom to 2 and adds its escape; the append after the loop copies the b.
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        // Bytes of multi-byte UTF-8 characters are all 0x80 or higher, so testing byte by byte
        // never splits a character.
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(utf8.constData() + plainFrom, i - plainFrom);
        plainFrom = i + 1;
        switch (c) {
        case '"':
            out.append("\\\"", 2);
            break;
        case '\\':
            out.append("\\\\", 2);
            break;
        case '\b':
            out.append("\\b", 2);
            break;
        case '\f':
            out.append("\\f", 2);
            break;
        case '\n':
            out.append("\\n", 2);
            break;
        case '\r':
            out.append("\\r", 2);
            break;
        case '\t':
            out.append("\\t", 2);
            break;
        default: {
            const char escaped[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
            out.append(escaped, 6);
        }
        }
    }
    out.append(utf8.constData() + plainFrom, utf8.size() - plainFrom);
    out.append('"');
}

// uuidText() in quotes, written digit by digit: a library holds three ids per moment.
void appendUuid(QByteArray& out, const QUuid& id) {
    static const char hex[] = "0123456789ABCDEF";
    unsigned char bytes[16];
    // Shifting gives the order of the text whatever the host's byte order: data1 of 0x12345678
    // yields 12 34 56 78.
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<unsigned char>(id.data1 >> (24 - 8 * i));
    bytes[4] = static_cast<unsigned char>(id.data2 >> 8);
    bytes[5] = static_cast<unsigned char>(id.data2);
    bytes[6] = static_cast<unsigned char>(id.data3 >> 8);
    bytes[7] = static_cast<unsigned char>(id.data3);
    for (int i = 0; i < 8; ++i)
        bytes[8 + i] = id.data4[i];
    // Two quotes, 32 digits and four dashes; no terminating NUL is stored, so the append must pass
    // the length.
    char text[38];
    char* at = text;
    *at++ = '"';
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            *at++ = '-';
        const unsigned char b = bytes[i];
        *at++ = hex[b >> 4];
        *at++ = hex[b & 0xF];
    }
    *at++ = '"';
    out.append(text, at - text);
}

void appendMoment(QByteArray& out, const Moment& m) {
    out.append("{\"id\":");
    appendUuid(out, m.id);
    out.append(",\"sender\":");
    appendUuid(out, m.sender);
    out.append(",\"recipient\":");
    appendUuid(out, m.recipient);
    out.append(",\"gesture\":");
    appendString(out, rawValue(m.gesture));
    out.append(",\"text\":");
    appendString(out, m.text);
    out.append(",\"date\":");
    // Numbers in the writer's own notation.
    out.append(dumpJson(toJson(m.date, DateCoding::Library)));
    out.append('}');
}

Json profilesJson(const QList<Profile>& profiles) {
    Json array = Json::array();
    for (const Profile& p : profiles)
        array.push_back(toJson(p, DateCoding::Library));
    return array;
}

} // namespace

QByteArray libraryBytes(const Archive& a) {
    // Room for the whole file at once: growing a buffer of megabytes copies it while both
    // copies are held. Pages reserved but never written cost no memory.
    qsizetype room =
        4096 + (a.profiles.size() + a.delivered.value_or(QList<QUuid>()).size()) * 1024;
    if (a.internetPeople) {
        for (const QList<Profile>& people : *a.internetPeople)
            room += people.size() * 1024;
    }
    for (const Moment& m : a.moments)
        room += 224 + 3 * m.text.size(); // keys, ids and date; text as UTF-8, rarely escaped
    QByteArray out;
    // Only an estimate: a control character can take six bytes where three were counted, and
    // append then grows the buffer.
    out.reserve(room);
    out.append("{\"profiles\":");
    out.append(dumpJson(profilesJson(a.profiles)));
    out.append(",\"moments\":[");
    for (qsizetype i = 0; i < a.moments.size(); ++i) {
        if (i > 0)
            out.append(',');
        appendMoment(out, a.moments[i]);
    }
    out.append(']');
    if (a.active) {
        out.append(",\"active\":");
        appendUuid(out, *a.active);
    }
    if (a.selected) {
        out.append(",\"selected\":");
        appendUuid(out, *a.selected);
    }
    if (a.internetPeople) {
        Json people = Json::object();
        // QMap iterates in key order and the ordered Json keeps insertion order, so equal maps
        // give equal bytes.
        for (auto it = a.internetPeople->constBegin(); it != a.internetPeople->constEnd(); ++it)
            people[it.key().toStdString()] = profilesJson(it.value());
        out.append(",\"internetPeople\":");
        out.append(dumpJson(people));
    }
    if (a.delivered) {
        out.append(",\"delivered\":[");
        for (qsizetype i = 0; i < a.delivered->size(); ++i) {
            if (i > 0)
                out.append(',');
            appendUuid(out, a.delivered->at(i));
        }
        out.append(']');
    }
    if (a.showOwnAvatar)
        out.append(*a.showOwnAvatar ? ",\"showOwnAvatar\":true" : ",\"showOwnAvatar\":false");
    out.append('}');
    return out;
}

} // namespace tillow
