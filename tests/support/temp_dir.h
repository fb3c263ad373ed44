#pragma once

#include <QDir>
#include <QString>
#include <QTemporaryDir>

namespace tillow::test {

// A folder removed with the test; never under the user's real data folders.
inline QTemporaryDir makeTempDir() {
    return QTemporaryDir(QDir::tempPath() + "/tm-test-XXXXXX");
}

} // namespace tillow::test
