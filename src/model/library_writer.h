#pragma once

#include "model/records.h"

#include <QByteArray>

namespace tillow {

// The library file's bytes, exactly as dumpJson(toJson(archive)) writes them, without building
// the whole document first: moments are written straight out, since they are what grows.
// encodeLibrary() is this.
QByteArray libraryBytes(const Archive& archive);

} // namespace tillow
