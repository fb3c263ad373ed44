// Any bytes fed to the library reader: it either reads an archive or refuses, never crashes.
#include "model/json.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    if (auto archive = tillow::decodeLibrary(bytes)) {
        // What was read must write and read back.
        const QByteArray again = tillow::encodeLibrary(*archive);
        if (!tillow::decodeLibrary(again))
            __builtin_trap();
    }
    return 0;
}
