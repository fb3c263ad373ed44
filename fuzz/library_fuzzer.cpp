// Any bytes fed to the library reader: it either reads an archive or refuses, never crashes.
#include "model/json.h"

#include <cstddef>
#include <cstdint>
#include <optional>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    // The streaming reader and the whole-document reader agree on every input.
    std::optional<tillow::Archive> whole;
    try {
        whole = tillow::archiveFromJson(tillow::parseJson(bytes));
    } catch (const std::exception&) {
    }
    const auto archive = tillow::decodeLibrary(bytes);
    if (archive.has_value() != whole.has_value() ||
        (archive && tillow::encodeLibrary(*archive) != tillow::encodeLibrary(*whole)))
        __builtin_trap();
    if (archive) {
        // What was read writes back, the streaming writer agrees with the document writer, and
        // the result reads again.
        const QByteArray again = tillow::encodeLibrary(*archive);
        if (again != tillow::dumpJson(tillow::toJson(*archive)) || !tillow::decodeLibrary(again))
            __builtin_trap();
    }
    return 0;
}
