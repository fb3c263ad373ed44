// Shared main of the test executables: headless Qt, private runtime folder, test-mode paths.
#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#ifdef TM_TEST_WIDGETS
#include <QApplication>
#endif
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdlib>

// The environment is prepared before the application object exists, because Qt picks its platform
// plugin while constructing it; non-empty values from the caller win.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Declared before the application, so the folder is removed only after that is destroyed.
    QTemporaryDir runtime(QDir::tempPath() + "/tm-test-runtime-XXXXXX");
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && runtime.isValid()) {
        QFile::setPermissions(runtime.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    }
    QStandardPaths::setTestModeEnabled(true);
    // Takes the --gtest_ flags out of argv, so Qt parses only what remains.
    testing::InitGoogleTest(&argc, argv);
#ifdef TM_TEST_WIDGETS
    QApplication app(argc, argv);
#else
    QGuiApplication app(argc, argv);
#endif
    return RUN_ALL_TESTS();
}
