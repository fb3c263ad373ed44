/*
 * Chooses how Qt Quick draws for the whole process and runs the studio's window on top of that
 * choice. The backend is decided from the environment and an OpenGL probe, and has to be set
 * before the first Quick window exists. The window then loads its QML root with the store and the
 * reduce-motion setting, takes its frame from the settings and writes later moves and resizes
 * back. A close request only hides it, so present() can bring the same content back.
 */
#include "shell/studio_window.h"

#include "model/atomic_file.h"
#include "render/primitives.h"
#include "shell/screens.h"
#include "store/store.h"

#include "studio/studio.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>
#include <QKeyEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <iterator>

Q_IMPORT_QML_PLUGIN(TillowmereStudioPlugin)

namespace tillow {

namespace {

// The renderer string of the platform's default OpenGL context; empty without OpenGL.
QString openGLRenderer() {
    QOpenGLContext context;
    if (!context.create())
        return {};
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface))
        return {};
    const auto* name = context.functions()->glGetString(GL_RENDERER);
    // Copied while the context is current, since the driver owns the string and it may go with the
    // context.
    QString renderer = name ? QString::fromLatin1(reinterpret_cast<const char*>(name)) : QString();
    context.doneCurrent();
    return renderer;
}

} // namespace

QString sceneGraphBackendFor(const QString& quickBackend, const QString& rhiBackend,
                             const std::function<QString()>& glRenderer) {
    if (!quickBackend.isEmpty() || !rhiBackend.isEmpty())
        return {};
    const QString renderer = glRenderer();
    // Mesa's llvmpipe, softpipe and swrast ("Software Rasterizer"), also behind zink; the
    // software renderers of Windows (GDI Generic, WARP).
    static const char* const software[] = {"llvmpipe",    "softpipe",
                                           "swrast",      "software rasterizer",
                                           "gdi generic", "basic render driver"};
    // openGLRenderer() answers every failure with an empty string, so a blank name counts as
    // software too. Matching is by part and ignores case: "GDI Generic" is found by "gdi generic".
    const bool rasteriser =
        renderer.trimmed().isEmpty() ||
        std::any_of(std::begin(software), std::end(software), [&](const char* name) {
            return renderer.contains(QLatin1String(name), Qt::CaseInsensitive);
        });
    return rasteriser ? QStringLiteral("software") : QString();
}

void chooseSceneGraphBackend() {
    // QMLSCENE_DEVICE counts only while QT_QUICK_BACKEND is unset or empty.
    const QString quick = qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")
                              ? qEnvironmentVariable("QMLSCENE_DEVICE")
                              : qEnvironmentVariable("QT_QUICK_BACKEND");
    const QString backend =
        sceneGraphBackendFor(quick, qEnvironmentVariable("QSG_RHI_BACKEND"), openGLRenderer);
    if (!backend.isEmpty())
        QQuickWindow::setSceneGraphBackend(backend);
}

StudioWindow::StudioWindow(Store& store, bool systemReduceMotion, std::optional<QUrl> root)
    : settings_(shellSettings()) {
    setTitle(QStringLiteral("Tillowmere \u2014 Character Studio"));
    setColor(rgb("FAF8F3"));
    setResizeMode(QQuickView::SizeRootObjectToView);
    setMinimumSize(QSize(kMinimumWidth, kMinimumHeight));
    resize(kWidth, kHeight);
    // Must come before setSource(), which creates the root object with these values already in
    // place.
    setInitialProperties({{QStringLiteral("store"), QVariant::fromValue<QObject*>(&store)},
                          {QStringLiteral("systemReduceMotion"), systemReduceMotion}});
    // No value means the main view; an empty URL is a value and leads to the blank item below.
    if (!root)
        root = studio::kMainView;
    if (root && !root->isEmpty()) {
        setSource(*root);
    } else {
        auto* empty = new QQmlComponent(engine(), this);
        empty->setData("import QtQuick\nItem {}\n", QUrl());
        setContent(QUrl(), empty, empty->create());
    }
    placeAtLaunch();
    // Connected after placement, so neither the default size nor the restored frame is written
    // back as a change.
    connect(this, &QWindow::xChanged, this, &StudioWindow::saveFrame);
    connect(this, &QWindow::yChanged, this, &StudioWindow::saveFrame);
    connect(this, &QWindow::widthChanged, this, &StudioWindow::saveFrame);
    connect(this, &QWindow::heightChanged, this, &StudioWindow::saveFrame);
    placed_ = true;
}

void StudioWindow::placeAtLaunch() {
    QRect frame(0, 0, kWidth, kHeight);
    if (const QScreen* primary = QGuiApplication::primaryScreen())
        frame.moveCenter(primary->availableGeometry().center());
    // A saved frame wins when it still has the minimum size and lies on some screen.
    const QRect saved = settings_.value(kFrameKey).toRect();
    // With nothing saved the rectangle is null and fails here. So does a frame of 1069 x 800, one
    // pixel under the minimum width; the centred default then stays.
    if (saved.width() >= kMinimumWidth && saved.height() >= kMinimumHeight) {
        for (const QScreen* screen : QGuiApplication::screens()) {
            if (screen->availableGeometry().intersects(saved)) {
                frame = saved;
                break;
            }
        }
    }
    setGeometry(frame);
}

void StudioWindow::saveFrame() {
    if (placed_)
        settings_.setValue(kFrameKey, geometry());
}

void StudioWindow::setSystemReduceMotion(bool reduced, bool change) {
    QQuickItem* root = rootObject();
    if (!root)
        return;
    // MainView reacts to a value other than the one it has seen.
    if (!change)
        root->setProperty("seenSystemReduceMotion", reduced);
    // With `change` false the seen value already equals this one when the assignment notifies, so
    // the view finds nothing new.
    root->setProperty("systemReduceMotion", reduced);
}

void StudioWindow::present() {
    show();
    raise();
    requestActivate();
}

// Encodes into memory first, so a picture that can't be grabbed or encoded leaves the file at
// `path` untouched. `reason` stays empty only when every step worked.
bool StudioWindow::writeScreenshot(const QString& path) {
    const QImage image = grabWindow();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    std::optional<QString> reason;
    if (image.isNull())
        reason = QStringLiteral("the window gave no picture");
    else if (!writer.write(image))
        reason = writer.errorString();
    else
        reason = writeFileAtomically(path, bytes);
    // The program runs on either way; the line says why no picture came.
    if (reason)
        qWarning("Could not write the screenshot %s: %s", qPrintable(path), qPrintable(*reason));
    return !reason;
}

void StudioWindow::keyPressEvent(QKeyEvent* event) {
    // Without a focused item nothing marks the event as unused.
    event->ignore();
    QQuickView::keyPressEvent(event);
    // A receiver called directly gets this same event, so accepting it there also tells Qt that
    // the key was used.
    if (!event->isAccepted())
        emit unhandledKeyPressed(event);
}

bool StudioWindow::event(QEvent* event) {
    // Closing hides the window; it keeps its content and state for the next time it is shown.
    if (event->type() == QEvent::Close) {
        // An ignored close event tells Qt that the window was not closed; the base class doesn't
        // see the event.
        event->ignore();
        hide();
        return true;
    }
    return QQuickView::event(event);
}

} // namespace tillow
