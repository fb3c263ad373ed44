#include "selftest/modes.h"
#include "shell/cli.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <cstdio>
#include <exception>
#include <optional>

using namespace tillow;

namespace {

// Command-line modes need no screen: with none to draw on, Qt gets its offscreen platform.
void chooseHeadlessPlatform() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Without a session's runtime folder Qt warns on stderr, which the modes keep for their result.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QString runtime = QDir::tempPath() + QStringLiteral("/runtime-") +
                                qEnvironmentVariable("USER", "tillowmere");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (QFileInfo(runtime).isDir() && QFileInfo(runtime).isWritable())
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    }
}

void printError(const char* prefix, const char* what) {
    std::fprintf(stderr, "%s%s\n", prefix, what);
}

QCoro::Task<> runInternetTest(QUrl base) {
    try {
        co_await internetSelfTest(std::move(base));
        std::fflush(stdout);
        QCoreApplication::exit(0);
    } catch (const std::exception& error) {
        printError("INTERNET TEST ERROR: ", error.what());
        QCoreApplication::exit(1);
    }
}

int runMode(const ModeChoice& choice, int& argc, char** argv) {
    using Mode = ModeChoice::Mode;
    chooseHeadlessPlatform();
    QGuiApplication app(argc, argv);
    switch (choice.mode) {
    case Mode::InternetTest: {
        const QCoro::Task<> task = runInternetTest(QUrl(choice.value));
        return app.exec();
    }
    case Mode::WebAssets:
        try {
            renderWebAssets(choice.value);
            return 0;
        } catch (const std::exception& error) {
            printError("ASSET ERROR: ", error.what());
            return 1;
        }
    case Mode::SelfTest:
        selfTest();
        return 0;
    case Mode::Render:
        try {
            renderGallery(choice.value);
            std::printf("Rendered to %s\n", choice.value.toLocal8Bit().constData());
            return 0;
        } catch (const std::exception& error) {
            printError("RENDER ERROR: ", error.what());
            return 1;
        }
    }
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 0; i < argc; ++i)
        args().append(QString::fromLocal8Bit(argv[i]));
    if (const std::optional<ModeChoice> choice = chooseMode(args()))
        return runMode(*choice, argc, argv);

    std::puts(
        "usage: tillowmere [--self-test | --render DIR | --web-assets DIR | --internet-test URL]");
    return 0;
}
