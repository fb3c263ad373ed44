/*
 * Keeps the desktop characters and the studio window in step with the store. Store signals enter
 * through sync(), which brings the stage and the incoming queue up to the current profile, and
 * play(), which puts one performance on the stage. Both lead to renderDesktop(), which places,
 * shows or hides each panel from the stage, the store and hidden_. Queued moments go through
 * playNextIncoming(), which holds a timed slot so that they start one after another. launch()
 * builds the window and panels before it connects the signals, so a handler finds them in place.
 */
#include "shell/delegate.h"

#include "model/gesture.h"
#include "shell/motion_setting.h"
#include "shell/scheduler.h"
#include "shell/screens.h"
#include "shell/studio_window.h"
#include "stage/desktop_placement.h"
#include "store/store.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QQuickItem>
#include <QScreen>

#include <algorithm>

namespace tillow {

namespace {

QString panelTitle(DesktopLane lane) {
    return lane == DesktopLane::own ? QStringLiteral("Your character")
                                    : QStringLiteral("Your friend's character");
}

// Each lane has a key of its own, so moving one character leaves the other's saved place alone.
QString positionKey(DesktopLane lane) {
    return lane == DesktopLane::own ? QStringLiteral("ownCompanionPosition")
                                    : QStringLiteral("companionPosition");
}

// The saved origin is the panel's bottom-left corner; the full-size panel must fit in `area`.
QPointF clamped(QPointF origin, const QRectF& area) {
    // The upper bound is applied last, so it wins if the area is smaller than the panel. For a
    // panel 300 wide in an area from 0 to 1400, a saved x of 1300 becomes 1100.
    const double right = area.x() + area.width(), top = area.y() + area.height();
    return QPointF(std::min(std::max(origin.x(), area.x()), right - CompanionView::kWidth),
                   std::min(std::max(origin.y(), area.y()), top - CompanionView::kHeight));
}

} // namespace

// Takes ownership of the store; the scheduler, screens and motion setting are only referenced and
// must outlive this object. Nothing is built or connected until launch(), or createPanels() and
// connectStore(), is called.
Delegate::Delegate(std::unique_ptr<Store> store, Scheduler& scheduler, Screens& screens,
                   MotionSetting& systemMotion, QObject* parent)
    : QObject(parent)
    , store_(std::move(store))
    , scheduler_(scheduler)
    , screens_(screens)
    , systemMotion_(systemMotion) {}

Delegate::~Delegate() {
    // The panels go first: their views' handlers point back here.
    panels_.clear();
    // This destroys the panels. The lookup table of raw pointers is already empty, so a render
    // triggered meanwhile finds no panel and skips the lane.
    ownedPanels_.clear();
}

void Delegate::launch(const Launch& options) {
    if (launched_)
        return;
    launched_ = true;
    mainWindow_ =
        std::make_unique<StudioWindow>(*store_, systemMotion_.reduced(), options.studioRoot);
    // Panels come before the store's signals: renderDesktop() skips a lane without a panel, so an
    // earlier event would show nothing.
    createPanels();
    connectStore();
    status_ = std::make_unique<StatusMenus>();
    connect(status_.get(), &StatusMenus::openStudio, this, &Delegate::showMain);
    connect(status_.get(), &StatusMenus::toggleOwnAvatar, this, &Delegate::toggleOwnAvatar);
    connect(status_.get(), &StatusMenus::toggleCompanion, this, &Delegate::toggleCompanion);
    connect(status_.get(), &StatusMenus::quit, this, &Delegate::quit);
    connect(status_.get(), &StatusMenus::hide, this, &Delegate::hideApplication);
    connect(status_.get(), &StatusMenus::about, this, &Delegate::showAbout);
    connect(status_.get(), &StatusMenus::edit, this, &Delegate::editFocusedField);
    if (options.tray)
        status_->showTray();
    watchScreens();
    // The system's value at launch may arrive after the studio is built; it is no change, so
    // it never turns the studio's own switch on.
    connect(&systemMotion_, &MotionSetting::settled, this, [this] {
        mainWindow_->setSystemReduceMotion(systemMotion_.reduced(), false);
        sync();
    });
    connect(&systemMotion_, &MotionSetting::changed, this, [this] {
        mainWindow_->setSystemReduceMotion(systemMotion_.reduced(), true);
        sync();
    });
    status_->installMenuBar();
    // Keys the studio leaves unhandled are offered to the menus' shortcuts; accepting one marks it
    // as used.
    connect(mainWindow_.get(), &StudioWindow::unhandledKeyPressed, this, [this](QKeyEvent* key) {
        if (status_->triggerKey(*key))
            key->accept();
    });
    sync();
    // Started after the first sync, so whatever it brings in meets a stage and panels that already
    // show the stored state.
    store_->startInternet();
    showMain();
    if (options.screenshot) {
        // The path is copied because `options` may be gone when the timer fires.
        const QString path = *options.screenshot;
        scheduler_.after(kScreenshotSeconds, this, [this, path] { takeScreenshot(path); });
    }
}

void Delegate::createPanels() {
    // Existing panels are kept, so launch() may follow a direct call to this method.
    if (!panels_.isEmpty())
        return;
    for (const DesktopLane lane : allDesktopLanes()) {
        auto panel = std::make_unique<CompanionPanel>(panelTitle(lane), scheduler_, screens_);
        CompanionView& view = panel->view();
        view.setPositionKey(positionKey(lane));
        connect(&view, &CompanionView::reopenRequested, this, &Delegate::showMain);
        connect(&view, &CompanionView::woken, this, &Delegate::wake);
        connect(&view, &CompanionView::released, this,
                [this, &view] { settleAfterTouch(view.interactionUntil()); });
        // The table keeps a plain pointer for lookup and the vector owns the panel. The insert
        // must come first, as the move leaves `panel` empty.
        panels_.insert(lane, panel.get());
        ownedPanels_.push_back(std::move(panel));
    }
}

void Delegate::connectStore() {
    connect(store_.get(), &Store::companionEvent, this, &Delegate::play);
    connect(store_.get(), &Store::displayChanged, this, &Delegate::sync);
}

void Delegate::watchScreens() {
    auto watch = [this](QScreen* screen) {
        connect(screen, &QScreen::availableGeometryChanged, this, [this] { renderDesktop(true); });
    };
    for (QScreen* screen : QGuiApplication::screens())
        watch(screen);
    // `watch` is captured by copy, since the handler outlives this function's locals.
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this, watch](QScreen* screen) {
        watch(screen);
        renderDesktop(true);
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, [this] { renderDesktop(true); });
    connect(&screens_, &Screens::areaChanged, this, [this] { renderDesktop(true); });
}

void Delegate::sync() {
    const Profile me = store_->me();
    // Another profile makes the old queue meaningless. The new generation also disarms a slot
    // timer still running: one started under generation 3 finds 4 and returns, so it can't end a
    // slot of the new profile early. The first sync takes this path too, as no profile is
    // displayed yet.
    if (displayedProfile_ != me.id) {
        pendingMoments_.clear();
        playingIncoming_ = false;
        ++deliveryGeneration_;
    }
    displayedProfile_ = me.id;
    stage_.sync(me, store_->person(), scheduler_.now());
    renderDesktop(true);
    // A queued moment may have gone stale since it was added: already delivered, meant for another
    // profile, or from someone no longer connected.
    pendingMoments_.removeIf([&](const Moment& moment) {
        return store_->delivered(moment.id) || moment.recipient != me.id ||
               !me.connections.contains(moment.sender);
    });
    // While paused, the desktop is still rendered and the queue pruned, but nothing is added or
    // started. The first sync after the pause picks up what is still incoming.
    if (me.paused)
        return;
    // The incoming list as the store made it with the change, oldest first here.
    const QList<IncomingRow>& incoming = store_->incomingModel()->rows();
    for (auto row = incoming.crbegin(); row != incoming.crend(); ++row) {
        const Moment& moment = row->moment;
        // A row can still be listed on a later sync while its moment waits here, so ids are
        // compared to avoid queuing it twice.
        const bool waiting =
            std::any_of(pendingMoments_.cbegin(), pendingMoments_.cend(),
                        [&](const Moment& queued) { return queued.id == moment.id; });
        if (!store_->delivered(moment.id) && !waiting)
            pendingMoments_.append(moment);
    }
    playNextIncoming();
}

void Delegate::play(const DesktopEvent& event) {
    const Date now = scheduler_.now();
    // When the stage turns the event down, nothing else changes: the application stays hidden and
    // no timer is set.
    if (!stage_.play(event, store_->me(), now))
        return;
    // A performance is shown even while the application is hidden: the characters come back.
    hidden_ = false;
    if (event.lane == DesktopLane::friend_) {
        store_->setFriendGesture(event.gesture);
        store_->setFriendStart(now);
        store_->setFriendPerformerID(event.profileID);
    }
    renderDesktop(true);
    // The store is read again when the performance ends, so the character settles into the state
    // of that moment, not the one it had at the start.
    scheduler_.after(DesktopStage::kPerformanceSeconds, this, [this] {
        stage_.sync(store_->me(), store_->person(), scheduler_.now());
        renderDesktop(true);
    });
}

void Delegate::playNextIncoming() {
    if (playingIncoming_ || store_->me().paused || pendingMoments_.isEmpty())
        return;
    // Taken off before the lookup, so the recursive call below works on a shorter queue and ends
    // at the latest when it is empty.
    const Moment moment = pendingMoments_.takeFirst();
    const std::optional<DesktopEvent> event = store_->incomingEvent(moment);
    if (!event) {
        // Not recorded as played: a later sync queues it again while it is still incoming.
        playNextIncoming();
        return;
    }
    // Set before the calls below: if one of them leads to a sync, its playNextIncoming() returns
    // at the guard instead of starting a second moment.
    playingIncoming_ = true;
    // Recorded at the start, not the end, so a performance cut short is not queued again by
    // sync().
    store_->markDelivered(moment.id);
    play(*event);
    const int generation = deliveryGeneration_;
    // The slot outlasts this call, and its timer starts the next moment. Three moments queued
    // together at second 0 start at about 0, 6.2 and 12.4.
    scheduler_.after(kPlaybackSlotSeconds, this, [this, generation] {
        if (deliveryGeneration_ != generation)
            return;
        playingIncoming_ = false;
        playNextIncoming();
    });
}

QString Delegate::companionLabel(DesktopLane lane, const DesktopActor& actor) const {
    QString owner = QStringLiteral("Your");
    if (lane == DesktopLane::friend_) {
        QString name = actor.name;
        // The store's current name for the profile wins; the actor's own name serves when the
        // profile is not among the store's people.
        for (const Profile& person : store_->people()) {
            if (person.id == actor.profileID) {
                name = person.name;
                break;
            }
        }
        owner = name + QStringLiteral("\u2019s");
    }
    return owner + QStringLiteral(" character. ") + title(actor.gesture) +
           QStringLiteral(". Drag to move; double-click to open.");
}

// Works out every panel afresh from the current state, so it can be called at any time and
// repeated freely. `animated` only permits a slide; the conditions below decide whether there is
// one.
void Delegate::renderDesktop(bool animated) {
    const Date now = scheduler_.now();
    const bool ownVisible = store_->ownAvatarVisible();
    for (const DesktopLane lane : allDesktopLanes()) {
        CompanionPanel* panel = panels_.value(lane);
        if (!panel)
            continue;
        CompanionView& view = panel->view();
        const std::optional<DesktopActor> actor = stage_.actor(lane);
        if (!actor || !store_->showsDesktop(lane) || hidden_) {
            // The slide is stopped before hiding so that it does not go on moving a hidden panel.
            panel->stopSliding();
            panel->hide();
            view.updateTimer();
            continue;
        }
        const bool reduced = store_->reduceMotion() || systemMotion_.reduced();
        view.setAccessibleName(companionLabel(lane, *actor));

        const QRectF area = screens_.visibleArea(*panel);
        // Both times must have passed. If the performance ends at second 100 and the interaction
        // at 105, the character stays out at 103 and peeks from 105 on.
        const bool peeking = now >= actor->until && now >= view.interactionUntil();
        QRectF target = DesktopPlacement::frame(area, lane, ownVisible, peeking);
        // A saved place counts only while the character is out; peeking uses the computed frame.
        // In y-up coordinates QRectF's "top left" has the smallest y, so moveTopLeft() sets the
        // bottom-left corner that was saved.
        if (!peeking) {
            QSettings settings = shellSettings();
            if (const auto saved = savedOrigin(settings, view.positionKey()))
                target.moveTopLeft(clamped(*saved, area));
        }
        // Rounds outwards so that no part of the target is cut off: x 10.4 with width 100 becomes
        // x 10 with width 101.
        QRect frame = screens_.toQt(target).toAlignedRect();
        // During a drag the panel stays where the pointer has put it; otherwise any store change
        // would pull it away.
        if (view.dragOrigin())
            frame = panel->geometry();
        // Read before show() replaces the frame it comes from; the slide below depends on the old
        // value.
        const bool wasPeeking = view.shown().peeking;
        view.show(CompanionFrame{actor->avatar, actor->gesture, actor->start, actor->text, reduced,
                                 peeking});
        // Compared with where the panel is heading, not where it is now, so a render during a
        // slide to the same place does not restart it. Only a switch between peeking and out
        // slides; other moves, such as after a screen change, jump.
        if (frame != panel->destination()) {
            const bool slide = animated && wasPeeking != peeking && panel->isVisible() && !reduced;
            panel->moveTo(frame, slide);
        }
        panel->present();
        view.updateTimer();
    }
}

// Brings the character out at once. The later render does not force it back: it checks the times
// again, so a character touched in the meantime stays out.
void Delegate::wake() {
    renderDesktop(false);
    scheduler_.after(kWakeSeconds, this, [this] { renderDesktop(true); });
}

void Delegate::settleAfterTouch(Date interactionUntil) {
    // A drag, or a click on a character already out, wakes nothing: without this render it
    // would stay out until some other change. Due as long after the last touch as a wake's.
    const double left = interactionUntil.secondsSince(scheduler_.now());
    // With an interaction window of 8 s of which 7.5 s are left, the render comes in 7.5 + 8.1 - 8
    // = 7.6 s, just after the window closes. A window long past would give a negative delay, which
    // becomes 0.
    const double delay = left + kWakeSeconds - CompanionView::kInteractionSeconds;
    scheduler_.after(std::max(0.0, delay), this, [this] { renderDesktop(true); });
}

void Delegate::showMain() {
    if (mainWindow_)
        mainWindow_->present();
    showCharactersAgain();
}

void Delegate::hideApplication() {
    // Set before the render, which reads it to hide the panels. The store's visibility choices are
    // untouched, so they apply again afterwards.
    hidden_ = true;
    if (mainWindow_)
        mainWindow_->hide();
    if (about_)
        about_->hide();
    renderDesktop(false);
}

void Delegate::showCharactersAgain() {
    if (!hidden_)
        return;
    hidden_ = false;
    renderDesktop(true);
}

void Delegate::showAbout() {
    // One panel, not modal: choosing About again brings the same one to the front.
    if (!about_) {
        about_ =
            std::make_unique<QMessageBox>(QMessageBox::NoIcon, QStringLiteral("About Tillowmere"),
                                          QStringLiteral("Tillowmere"), QMessageBox::Ok);
        about_->setInformativeText(
            QStringLiteral("Version %1").arg(QCoreApplication::applicationVersion()));
        about_->setIconPixmap(StatusMenus::trayIcon().pixmap(64));
        about_->setTextFormat(Qt::PlainText);
        // Wide enough for the window manager to show the whole title.
        about_->setStyleSheet(QStringLiteral("QLabel#qt_msgbox_label { min-width: 16em; }"));
        QFont name = about_->font();
        name.setBold(true);
        name.setPointSizeF(name.pointSizeF() * 1.25);
        // The label is found by the object name Qt gives it; without a match the title just keeps
        // the normal font.
        if (auto* label = about_->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
            label->setFont(name);
        about_->setWindowModality(Qt::NonModal);
    }
    about_->show();
    about_->raise();
    about_->activateWindow();
}

// While the application is hidden none of its characters shows: either toggle then shows
// them rather than hiding what cannot be seen.
void Delegate::toggleOwnAvatar() {
    // Decided before showCharactersAgain() clears hidden_. If the application is hidden and the
    // avatar is switched on, `show` is true and matches the store, so the characters return and
    // nothing is written.
    const bool show = hidden_ || !store_->ownAvatarVisible();
    showCharactersAgain();
    if (show != store_->ownAvatarVisible())
        store_->setOwnAvatarVisible(show);
}

void Delegate::toggleCompanion() {
    const bool show = hidden_ || !store_->companionVisible();
    showCharactersAgain();
    // These are equal only when the application was hidden with the companion switched on. The
    // store then has no change to signal, so sync() is called directly.
    if (store_->companionVisible() == show)
        sync();
    else
        store_->setCompanionVisible(show); // a change syncs the desktop through displayChanged
}

void Delegate::quit() {
    QCoreApplication::quit();
}

void Delegate::takeScreenshot(const QString& path) {
    if (mainWindow_)
        mainWindow_->writeScreenshot(path);
}

void Delegate::editFocusedField(StatusMenus::Edit action) {
    if (!mainWindow_)
        return;
    QQuickItem* field = mainWindow_->activeFocusItem();
    if (!field)
        return;
    // Indexed by the enum's value, so the order must match StatusMenus::Edit.
    static const char* const methods[] = {"undo", "cut", "copy", "paste", "selectAll"};
    // The lookup needs the full signature, such as "copy()", while invokeMethod() takes the bare
    // name.
    const char* method = methods[int(action)];
    // Text fields and areas have these; anything else ignores the key.
    if (field->metaObject()->indexOfMethod(QByteArray(method) + "()") >= 0)
        QMetaObject::invokeMethod(field, method);
}

} // namespace tillow
