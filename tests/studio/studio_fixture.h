#pragma once

// Drives the real studio: a store over a library file in a temporary folder (local mode, or relay
// mode against an in-process test relay on 127.0.0.1), MainView in a QQuickView on the offscreen
// platform with the software renderer, and every QML warning counted as a failure.

#include "relay/relay_test_support.h"
#include "relay/test_relay.h"
#include "store/fakes.h"
#include "store/store_fixture.h"
#include "studio/studio.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMutex>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTest>

#include <memory>
#include <optional>

#ifndef TM_STUDIO_ARTEFACTS
#define TM_STUDIO_ARTEFACTS "artefacts"
#endif

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace tillow::test {

// Warnings of the QML engine and of Qt's qml, js and Qt Quick categories, wherever they arise.
class QmlWarnings {
public:
    QmlWarnings() {
        QMutexLocker lock(&mutex());
        current() = this;
        previous_ = qInstallMessageHandler(&QmlWarnings::handle);
    }
    ~QmlWarnings() {
        qInstallMessageHandler(previous_);
        QMutexLocker lock(&mutex());
        current() = nullptr;
    }
    QmlWarnings(const QmlWarnings&) = delete;
    QmlWarnings& operator=(const QmlWarnings&) = delete;

    void watch(QQmlEngine& engine) {
        engine.setOutputWarningsToStandardError(false);
        QObject::connect(&engine, &QQmlEngine::warnings, [this](const QList<QQmlError>& list) {
            QMutexLocker lock(&mutex());
            for (const QQmlError& e : list)
                seen_.append(e.toString());
        });
    }
    QStringList seen() const {
        QMutexLocker lock(&mutex());
        return seen_;
    }
    void clear() {
        QMutexLocker lock(&mutex());
        seen_.clear();
    }

private:
    static QMutex& mutex() {
        static QMutex m;
        return m;
    }
    static QmlWarnings*& current() {
        static QmlWarnings* w = nullptr;
        return w;
    }
    static bool fromQml(const QMessageLogContext& context, const QString& text) {
        const QString category = QString::fromLatin1(context.category ? context.category : "");
        return category == QLatin1String("qml") || category == QLatin1String("js") ||
               category.startsWith(QLatin1String("qt.qml")) ||
               category.startsWith(QLatin1String("qt.quick")) ||
               text.contains(QLatin1String("qrc:/")) || text.contains(QLatin1String("image://"));
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        {
            QMutexLocker lock(&mutex());
            if (QmlWarnings* w = current();
                w && type != QtDebugMsg && type != QtInfoMsg && fromQml(context, text))
                w->seen_.append(text);
        }
        fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
    }

    QtMessageHandler previous_ = nullptr;
    QStringList seen_;
};

class StudioTest : public ::testing::Test {
public:
    // A library of profiles named so, the first one active.
    static Archive libraryOf(const QStringList& names) {
        Archive library;
        for (const QString& name : names)
            library.profiles.append(makeProfile(name));
        if (!library.profiles.isEmpty())
            library.active = library.profiles.first().id;
        return library;
    }

protected:
    static void SetUpTestSuite() {
        dropProxies();
        // Pinned so that pixels never depend on what the machine offers.
        qputenv("QT_QUICK_BACKEND", "software");
        // Once: the scene graph takes it only before its first window.
        static const bool pinned = [] {
            QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
            return true;
        }();
        Q_UNUSED(pinned);
    }

    static QQuickItem* findIn(QQuickItem* item, const QString& objectName) {
        if (!item)
            return nullptr;
        if (item->objectName() == objectName)
            return item;
        for (QQuickItem* child : item->childItems())
            if (QQuickItem* found = findIn(child, objectName))
                return found;
        return nullptr;
    }
    static void collect(QQuickItem* item, const QString& objectName, QList<QQuickItem*>& found) {
        if (item->objectName() == objectName)
            found.append(item);
        for (QQuickItem* child : item->childItems())
            collect(child, objectName, found);
    }

    QTemporaryDir dir = makeTempDir();
    QString path = dir.path() + "/data/library.json";
    QmlWarnings warnings;
    std::unique_ptr<TestRelay> relay;
    std::unique_ptr<Store> store;
    std::unique_ptr<QQuickView> window;
    std::unique_ptr<QQuickItem> snippet;
    int displayChanges = 0;

    void TearDown() override {
        snippet.reset();
        window.reset();
        store.reset();
        relay.reset();
        const QStringList seen = warnings.seen();
        EXPECT_TRUE(seen.isEmpty()) << "QML warnings:\n" << seen.join('\n').toStdString();
    }

    // Local mode; the in-process test relay on 127.0.0.1; or the store's in-memory fake relay.
    enum class Mode { local, testRelay, fakeRelay };

    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<FakeRelay> fakeRelay;

    // The store, over `library` when given. The relay loop is not started: tests run passes
    // themselves (pass()). Local and fake-relay stores run on the fixture's clock.
    Store& openStore(const std::optional<Archive>& library = std::nullopt, Mode mode = Mode::local,
                     bool withDisplayChanged = true) {
        store.reset(); // its last save lands before the file is written again
        if (library)
            writeBytes(path, encodeLibrary(*library));
        switch (mode) {
        case Mode::local:
            store = std::make_unique<Store>(path, StoreServices{nullptr, nullptr, clock});
            break;
        case Mode::testRelay:
            relay = std::make_unique<TestRelay>();
            store = std::make_unique<Store>(path, urlOf(*relay));
            break;
        case Mode::fakeRelay:
            fakeRelay = std::make_shared<FakeRelay>(clock);
            store = std::make_unique<Store>(path, StoreServices{fakeRelay, nullptr, clock});
            break;
        }
        if (withDisplayChanged)
            QObject::connect(store.get(), &Store::displayChanged, [this] { ++displayChanges; });
        return *store;
    }

    // As above: relay mode on the test relay, or local mode.
    Store& openStore(const std::optional<Archive>& library, bool relayMode,
                     bool withDisplayChanged = true) {
        return openStore(library, relayMode ? Mode::testRelay : Mode::local, withDisplayChanged);
    }

    // Another device on the same fake relay, its profile named so and registered.
    std::unique_ptr<Store> friendOnRelay(const QString& name) {
        auto other = std::make_unique<Store>(dir.path() + "/" + name + ".json",
                                             StoreServices{fakeRelay, nullptr, clock});
        other->setName(name);
        pass(*other);
        return other;
    }

    // One whole relay pass of `s`, after any pass under way.
    void pass(Store& s) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !StoreProbe(s).refreshBusy(); }, 10000));
        auto task = s.refreshInternet();
        ASSERT_TRUE(QTest::qWaitFor([&] { return task.isReady(); }, 10000)) << "pass did not end";
        settle();
    }

    // MainView over the store (opened first when it is not), shown in a window of `size`.
    QQuickItem* show(bool systemReduceMotion = false, QSize size = QSize(1190, 860)) {
        if (!store)
            openStore();
        window = std::make_unique<QQuickView>();
        warnings.watch(*window->engine());
        window->setColor(QColor(0xFA, 0xF8, 0xF3));
        window->setResizeMode(QQuickView::SizeRootObjectToView);
        window->setInitialProperties({{"store", QVariant::fromValue<QObject*>(store.get())},
                                      {"systemReduceMotion", systemReduceMotion}});
        window->setSource(studio::kMainView);
        EXPECT_EQ(window->status(), QQuickView::Ready);
        for (const QQmlError& e : window->errors())
            ADD_FAILURE() << e.toString().toStdString();
        window->resize(size);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        settle();
        return window->rootObject();
    }

    QQuickItem* root() const { return window ? window->rootObject() : nullptr; }

    // A window showing the QML text `qml` (which imports what it uses), created with
    // `properties`; the item is returned and owned by the fixture.
    QQuickItem* showQml(const QByteArray& qml, QSize size = QSize(400, 300),
                        const QVariantMap& properties = {}) {
        window = std::make_unique<QQuickView>();
        warnings.watch(*window->engine());
        // Qt 6.4 does not look for modules in the resources by itself.
        window->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        window->setColor(QColor(0xFA, 0xF8, 0xF3));
        QQmlComponent component(window->engine());
        component.setData(qml, QUrl(QStringLiteral("qrc:/tests/snippet.qml")));
        EXPECT_TRUE(component.isReady()) << component.errorString().toStdString();
        if (!component.isReady())
            return nullptr;
        snippet.reset(qobject_cast<QQuickItem*>(component.createWithInitialProperties(properties)));
        EXPECT_TRUE(snippet) << component.errorString().toStdString();
        if (!snippet)
            return nullptr;
        snippet->setParentItem(window->contentItem());
        window->resize(size);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        settle();
        return snippet.get();
    }

    // Runs pending events and deletes what was let go (a page left behind by the page switch),
    // then polishes, lays out and renders one frame.
    void settle() {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (window)
            (void)window->grabWindow();
        QCoreApplication::processEvents();
    }

    // The first item named so in the window, popups included, or null.
    template <typename T = QQuickItem> T* find(const QString& objectName) const {
        return window ? qobject_cast<T*>(findIn(window->contentItem(), objectName)) : nullptr;
    }
    // Every item named so in the window, in tree order.
    QList<QQuickItem*> all(const QString& objectName) const {
        QList<QQuickItem*> found;
        if (window)
            collect(window->contentItem(), objectName, found);
        return found;
    }
    // As find(), failing the test when there is none.
    template <typename T = QQuickItem> T* item(const QString& objectName) const {
        T* found = find<T>(objectName);
        if (!found)
            ADD_FAILURE() << "no item named " << objectName.toStdString();
        return found;
    }

    // Visible in the scene: itself and every ancestor visible.
    static bool shown(const QQuickItem* item) { return item && item->isVisible(); }

    QPoint centreOf(const QQuickItem* item) const {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }
    void click(QQuickItem* item) {
        ASSERT_TRUE(item);
        settle();
        QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, centreOf(item));
        settle();
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(window.get(), key, modifiers);
        settle();
    }
    // Each character as a key event carrying it, to the item with active focus.
    void type(const QString& text) {
        for (const QChar ch : text) {
            QKeyEvent down(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QKeyEvent up(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QGuiApplication::sendEvent(window.get(), &down);
            QGuiApplication::sendEvent(window.get(), &up);
        }
        settle();
    }

    // The window as drawn, also written to the artefacts folder as <name>.png (<name>@2x.png at
    // a device pixel ratio of 2, and so on).
    QImage screenshot(const QString& name) {
        settle();
        QImage image = window->grabWindow();
        QDir().mkpath(QStringLiteral(TM_STUDIO_ARTEFACTS));
        const qreal dpr = window->effectiveDevicePixelRatio();
        const QString suffix = dpr == 1 ? QString() : QStringLiteral("@%1x").arg(dpr);
        EXPECT_TRUE(image.save(QStringLiteral(TM_STUDIO_ARTEFACTS "/") + name + suffix + ".png"));
        return image;
    }
};

} // namespace tillow::test
