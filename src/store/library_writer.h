#pragma once

#include "model/records.h"

#include <QByteArray>

namespace tillow {

// The library file's bytes, exactly as encodeLibrary() writes them, without building the whole
// document in memory first: moments are written straight out, since they are what grows.
QByteArray libraryBytes(const Archive& archive);

} // namespace tillow
