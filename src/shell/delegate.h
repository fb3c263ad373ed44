#pragma once

#include "model/records.h"
#include "shell/companion_panel.h"
#include "shell/scheduler.h"
#include "shell/status_menus.h"
#include "stage/desktop_stage.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QUuid>

#include <memory>
#include <optional>

class QMessageBox;

namespace tillow {

class MotionSetting;
class Screens;
class Store;
class StudioWindow;

// The application's owner and wiring (not an item delegate): the store, the stage, the studio
// window, one companion panel per lane, the tray and menus. It keeps the desktop in step with
// the store's signals, plays performances and the queue of incoming moments one at a time.
class Delegate : public QObject {
    Q_OBJECT
public:
    // How long an incoming moment holds the friend panel before the next one starts.
    static constexpr double kPlaybackSlotSeconds = 6.2;
    // A touched character goes back to peeking this long after the last press or drag step.
    static constexpr double kWakeSeconds = 8.1;
    // The screenshot of the studio window is taken this long after launch.
    static constexpr double kScreenshotSeconds = 2.0;

    struct Launch {
        // The studio window's root instead of MainView (tests).
        std::optional<QUrl> studioRoot;
        bool tray = true;
        // Where to write the studio window's PNG two seconds after launch.
        std::optional<QString> screenshot;
    };

    Delegate(std::unique_ptr<Store> store, Scheduler& scheduler, Screens& screens,
             MotionSetting& systemMotion, QObject* parent = nullptr);
    ~Delegate() override;

    // Builds the windows, wires the store and the system, shows the desktop and starts the
    // relay loop. Runs once.
    void launch(const Launch& options);
    // The panels alone, for tests of the desktop without a studio window.
    void createPanels();
    // The desktop follows the store's signals.
    void connectStore();

    void sync();
    void play(const DesktopEvent& event);
    void playNextIncoming();
    void renderDesktop(bool animated);

    // Brings the studio window to the front; a hidden application shows its characters again.
    void showMain();
    // Hides the application: the studio window, the About panel and the characters, until the
    // studio is shown, a character performs or a status item shows them.
    void hideApplication();
    bool hidden() const { return hidden_; }
    // The About panel, from the status menu (and the application menu where there is one).
    void showAbout();
    void toggleOwnAvatar();
    void toggleCompanion();
    void quit();

    Store& store() { return *store_; }
    const DesktopStage& stage() const { return stage_; }
    StudioWindow* mainWindow() const { return mainWindow_.get(); }
    CompanionPanel* panel(DesktopLane lane) const { return panels_.value(lane); }
    StatusMenus* status() const { return status_.get(); }
    QMessageBox* about() const { return about_.get(); }
    const QList<Moment>& pendingMoments() const { return pendingMoments_; }
    bool playingIncoming() const { return playingIncoming_; }

    // The accessibility label of a lane's panel for its actor.
    QString companionLabel(DesktopLane lane, const DesktopActor& actor) const;

private:
    void wake();
    void showCharactersAgain();
    // Renders once the interaction window of a touch that ended is over.
    void settleAfterTouch(Date interactionUntil);
    void takeScreenshot(const QString& path);
    void editFocusedField(StatusMenus::Edit action);
    void watchScreens();

    std::unique_ptr<Store> store_;
    Scheduler& scheduler_;
    Screens& screens_;
    MotionSetting& systemMotion_;
    std::unique_ptr<StudioWindow> mainWindow_;
    QHash<DesktopLane, CompanionPanel*> panels_;
    std::vector<std::unique_ptr<CompanionPanel>> ownedPanels_;
    DesktopStage stage_;
    std::unique_ptr<StatusMenus> status_;
    std::unique_ptr<QMessageBox> about_;
    std::optional<QUuid> displayedProfile_;
    QList<Moment> pendingMoments_;
    bool playingIncoming_ = false;
    int deliveryGeneration_ = 0;
    bool launched_ = false;
    bool hidden_ = false;
};

} // namespace tillow
