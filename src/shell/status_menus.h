#pragma once

#include <QAction>
#include <QImage>
#include <QList>
#include <QMenu>
#include <QMenuBar>
#include <QObject>
#include <QSystemTrayIcon>

#include <memory>

class QKeyEvent;

namespace tillow {

// The tray item with its menu, the application and Edit menus, and their keys. It only
// signals; the delegate decides what each choice does.
class StatusMenus : public QObject {
    Q_OBJECT
public:
    enum class Edit { undo, cut, copy, paste, selectAll };

    explicit StatusMenus(QObject* parent = nullptr);
    ~StatusMenus() override;

    // The tray icon, shown when the desktop has a tray (and whenever one appears).
    void showTray();
    QSystemTrayIcon& tray() { return tray_; }
    QMenu& statusMenu() { return statusMenu_; }
    // The application menu and "Edit", as a menu bar gets them.
    QMenu& applicationMenu() { return applicationMenu_; }
    QMenu& editMenu() { return editMenu_; }
    // Runs the application or Edit menu item whose key `event` is; false when none is.
    // Linux has no application-wide menu bar: the studio window hands its keys here.
    bool triggerKey(const QKeyEvent& event);

    // On macOS the application and Edit menus as the global menu bar; elsewhere nothing, since
    // their keys reach triggerKey() from the studio window.
    void installMenuBar();

    // The title's heart filling the icon, with "TM" inside from 32 px on; the title itself is
    // the tooltip (a StatusNotifier host's tooltip title).
    static QIcon trayIcon();
    static QImage trayPicture(int side);

signals:
    void openStudio();
    void toggleOwnAvatar();
    void toggleCompanion();
    void about();
    void hide();
    void quit();
    void edit(tillow::StatusMenus::Edit action);

private:
    QAction* add(QMenu& menu, const QString& title, const QKeySequence& key = {});

    QMenu statusMenu_;
    QMenu applicationMenu_;
    QMenu editMenu_;
    QSystemTrayIcon tray_;
    std::unique_ptr<QMenuBar> menuBar_;
};

} // namespace tillow
