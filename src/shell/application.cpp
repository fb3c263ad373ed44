#include "shell/application.h"

#include "selftest/modes.h"
#include "shell/cli.h"
#include "shell/delegate.h"
#include "shell/motion_setting.h"
#include "shell/scheduler.h"
#include "shell/screens.h"
#include "shell/single_instance.h"
#include "shell/studio_window.h"
#include "store/store.h"

#include <QApplication>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QThreadPool>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>

#include <unistd.h>

namespace tillow {

namespace {

// Without a session's runtime folder Qt warns on stderr and has nowhere for the instance socket.
// The fallback in the shared temporary folder is used only when it is this user's own and 0700:
// another user could have made it first, with a socket of theirs in it.
void ensureRuntimeFolder() {
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return;
    const QString runtime = QDir::tempPath() + QStringLiteral("/runtime-") +
                            qEnvironmentVariable("USER", QStringLiteral("tillowmere"));
    if (isPrivateFolder(runtime, true))
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
}

// The modes' console output is theirs alone: Qt's own chatter is dropped, faults still show.
void modeMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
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
    // The modes draw into images only: they never need, or wait for, a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ensureRuntimeFolder();
    qInstallMessageHandler(modeMessages);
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

// A Wayland session cannot place or raise the panels; XWayland can.
void preferXWayland() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") &&
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
}

int runApplication(int& argc, char** argv, const ApplicationSetup& setup) {
    preferXWayland();
    ensureRuntimeFolder();
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Tillowmere"));
    QCoreApplication::setApplicationName(QStringLiteral("Tillowmere Native"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TM_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("tillowmere"));
    QApplication::setQuitOnLastWindowClosed(false);

    // Before the store opens the library: a second process must never write it too.
    // One clock for the store, its relay loop and the desktop.
    const auto clock = std::make_shared<SystemScheduler>();
    SystemScheduler& scheduler = *clock;
    SingleInstance instance(Store::defaultLibraryFile(), scheduler);
    if (instance.askRunning())
        return 0;
    chooseSceneGraphBackend();
    // Qt's raster engine hands each large fill (the studio's scene, the panels' backing stores)
    // to the global pool in slices and waits: with one pool thread a fill wakes one thread
    // instead of several, a fifth of the Studio page's CPU on the software scene graph. Every
    // Qt split checks that it is not already on a pool thread, so nothing waits on itself; the
    // relay has a pool of its own.
    QThreadPool::globalInstance()->setMaxThreadCount(1);

    const std::optional<QString> file =
        setup.localMode ? std::optional(Store::defaultLibraryFile()) : std::nullopt;
    StoreServices services =
        Store::servicesFor(file, setup.localMode ? std::nullopt : setup.serviceURL);
    services.clock = clock;
    auto store = std::make_unique<Store>(Store::defaultLibraryFile(), std::move(services));
    SystemScreens screens;
    PortalMotionSetting motion;
    // Never destroyed: the process ends straight from the event loop (see below).
    auto* delegate = new Delegate(std::move(store), scheduler, screens, motion);
    QObject::connect(&instance, &SingleInstance::showRequested, delegate, &Delegate::showMain);
    Delegate::Launch launch;
    if (args().contains(QStringLiteral("--screenshot")))
        launch.screenshot = optionValue(args(), QStringLiteral("--screenshot"));
    delegate->launch(launch);
    if (setup.launched)
        setup.launched(*delegate);
    const int status = app.exec();
    // The process ends by _exit next: the last changes are written first.
    delegate->store().flush();
    return status;
}

} // namespace

void runProgram(int argc, char** argv, const ApplicationSetup& setup) {
    for (int i = 0; i < argc; ++i)
        args().append(QString::fromLocal8Bit(argv[i]));
    const std::optional<ModeChoice> choice = chooseMode(args());
    const int status = choice ? runMode(*choice, argc, argv) : runApplication(argc, argv, setup);
    // Nothing is left to save: the application flushed its store. Ending here spares the wait
    // for relay calls, keychain jobs and thread pools that teardown would join.
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status);
}

} // namespace tillow
