#pragma once

#include "model/records.h"

#include <QByteArray>

#include <optional>

namespace tillow {

// The library file read as archiveFromJson(parseJson(bytes)) reads it, with the same result for
// every input, but without holding the whole document: each moment is read into its record as
// soon as it ends, since moments are what grows. decodeLibrary() is this.
std::optional<Archive> readLibrary(const QByteArray& bytes);

} // namespace tillow
