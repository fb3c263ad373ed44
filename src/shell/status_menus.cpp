#include "shell/status_menus.h"

#include "render/fonts.h"
#include "render/primitives.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QWindow>

namespace tillow {

namespace {

const QString kTitle = QStringLiteral("\u2661 TM");
const QString kLetters = QStringLiteral("TM");

} // namespace

StatusMenus::StatusMenus(QObject* parent)
    : QObject(parent)
    , editMenu_(QStringLiteral("Edit")) {
    connect(add(statusMenu_, QStringLiteral("Open Character Studio")), &QAction::triggered, this,
            &StatusMenus::openStudio);
    connect(add(statusMenu_, QStringLiteral("Show / hide my avatar")), &QAction::triggered, this,
            &StatusMenus::toggleOwnAvatar);
    connect(add(statusMenu_, QStringLiteral("Show / hide all characters")), &QAction::triggered,
            this, &StatusMenus::toggleCompanion);
    statusMenu_.addSeparator();
    // Linux has no application menu: its About lives here, where the tray's user looks.
    connect(add(statusMenu_, QStringLiteral("About Tillowmere")), &QAction::triggered, this,
            &StatusMenus::about);
    connect(add(statusMenu_, QStringLiteral("Quit Tillowmere"), QKeySequence(Qt::CTRL | Qt::Key_Q)),
            &QAction::triggered, this, &StatusMenus::quit);

    connect(add(applicationMenu_, QStringLiteral("About Tillowmere")), &QAction::triggered, this,
            &StatusMenus::about);
    applicationMenu_.addSeparator();
    connect(add(applicationMenu_, QStringLiteral("Hide Tillowmere"),
                QKeySequence(Qt::CTRL | Qt::Key_H)),
            &QAction::triggered, this, &StatusMenus::hide);
    connect(add(applicationMenu_, QStringLiteral("Quit Tillowmere"),
                QKeySequence(Qt::CTRL | Qt::Key_Q)),
            &QAction::triggered, this, &StatusMenus::quit);

    const std::pair<const char*, Edit> edits[] = {{"Undo", Edit::undo},
                                                  {"Cut", Edit::cut},
                                                  {"Copy", Edit::copy},
                                                  {"Paste", Edit::paste},
                                                  {"Select All", Edit::selectAll}};
    const Qt::Key keys[] = {Qt::Key_Z, Qt::Key_X, Qt::Key_C, Qt::Key_V, Qt::Key_A};
    for (int i = 0; i < 5; ++i) {
        const Edit action = edits[i].second;
        connect(
            add(editMenu_, QString::fromLatin1(edits[i].first), QKeySequence(Qt::CTRL | keys[i])),
            &QAction::triggered, this, [this, action] { emit edit(action); });
    }

    tray_.setIcon(trayIcon());
    tray_.setToolTip(kTitle);
    tray_.setContextMenu(&statusMenu_);
    // A plain click on the tray item opens the same menu, as a menu-bar item does. A click
    // soon after the last one (the menu already chosen from and closed) arrives as a
    // double-click and opens it too.
    connect(&tray_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason why) {
                if (why == QSystemTrayIcon::Trigger || why == QSystemTrayIcon::DoubleClick)
                    statusMenu_.popup(QCursor::pos());
            });
}

StatusMenus::~StatusMenus() = default;

QAction* StatusMenus::add(QMenu& menu, const QString& title, const QKeySequence& key) {
    QAction* action = menu.addAction(title);
    if (!key.isEmpty()) {
        action->setShortcut(key);
        // Shown in the menu; the key itself is handled by whoever owns the focus.
        action->setShortcutContext(Qt::WidgetShortcut);
    }
    return action;
}

void StatusMenus::installMenuBar() {
#ifdef Q_OS_MACOS
    // A parentless menu bar is the application's global one.
    menuBar_ = std::make_unique<QMenuBar>();
    menuBar_->addMenu(&applicationMenu_);
    menuBar_->addMenu(&editMenu_);
    for (QMenu* menu : {&applicationMenu_, &editMenu_}) {
        for (QAction* action : menu->actions())
            action->setShortcutContext(Qt::ApplicationShortcut);
    }
#endif
}

void StatusMenus::showTray() {
    tray_.show();
}

bool StatusMenus::triggerKey(const QKeyEvent& event) {
    const QKeySequence pressed(event.keyCombination());
    for (QMenu* menu : {&applicationMenu_, &editMenu_}) {
        for (QAction* action : menu->actions()) {
            if (!action->shortcut().isEmpty() && action->shortcut() == pressed) {
                action->trigger();
                return true;
            }
        }
    }
    return false;
}

QImage StatusMenus::trayPicture(int side) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The title's white heart as large as the icon: a paper-coloured heart with a plum rim
    // reads on dark and on light panels alike.
    const double rim = std::max(1.5, side * 0.075);
    const QRectF box = QRectF(0, 0, side, side).adjusted(rim / 2, rim / 2, -rim / 2, -rim / 2);
    auto at = [&](double x, double y) {
        return QPointF(box.x() + x * box.width(), box.y() + y * box.height());
    };
    QPainterPath heart(at(0.5, 0.97));
    heart.cubicTo(at(0.16, 0.72), at(0.0, 0.52), at(0.0, 0.32));
    heart.cubicTo(at(0.0, 0.12), at(0.14, 0.03), at(0.28, 0.03));
    heart.cubicTo(at(0.39, 0.03), at(0.46, 0.1), at(0.5, 0.19));
    heart.cubicTo(at(0.54, 0.1), at(0.61, 0.03), at(0.72, 0.03));
    heart.cubicTo(at(0.86, 0.03), at(1.0, 0.12), at(1.0, 0.32));
    heart.cubicTo(at(1.0, 0.52), at(0.84, 0.72), at(0.5, 0.97));
    const QColor plum = rgb("5B3F68");
    p.setPen(QPen(plum, rim, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(rgb("FAF8F3"));
    p.drawPath(heart);
    // The letters go inside the heart only where they stay readable (9 px capitals and more).
    if (side >= 32) {
        QFont font = systemFont(side * 0.36, QFont::Bold);
        const QRectF inside(box.x() + box.width() * 0.16, box.y() + box.height() * 0.24,
                            box.width() * 0.68, box.height() * 0.42);
        const double wide = QFontMetricsF(font).horizontalAdvance(kLetters);
        if (wide > inside.width())
            font.setPixelSize(std::max(1, int(font.pixelSize() * inside.width() / wide)));
        p.setFont(font);
        p.setPen(plum);
        p.drawText(inside, Qt::AlignCenter, kLetters);
    }
    p.end();
    return image;
}

QIcon StatusMenus::trayIcon() {
    QIcon icon;
    for (const int side : {16, 22, 24, 32, 48, 64})
        icon.addPixmap(QPixmap::fromImage(trayPicture(side)));
    return icon;
}

} // namespace tillow
