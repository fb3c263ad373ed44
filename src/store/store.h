#pragma once

// The one object QML and the shell see: the library in memory and every action on it. The work
// lives in its parts: the file (library_file.h), the derived views (library_views.h), what the
// studio shows (view_state.h) and the way to friends (circle.h, relay_circle.h).
#include "model/basics.h"
#include "model/gesture.h"
#include "model/records.h"
#include "relay/relay_seams.h"
#include "stage/desktop_stage.h"
#include "store/clock.h"
#include "store/list_models.h"
#include "store/profile_object.h"
#include "store/store_texts.h"
#include "store/view_state.h"

#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

namespace tillow {

class Circle;
class LibraryFile;
class LibraryViews;
class LocalCircle;
class RelayCircle;
class StoreProbe;

// What a store works with. The application's store makes the real ones itself (Store(file,
// serviceURL)); tests hand in fakes.
struct StoreServices {
    // Absent: local mode.
    std::shared_ptr<RelayClient> relay;
    // Absent: tokens in memory only (an ephemeral DeviceCredentials).
    std::shared_ptr<Credentials> credentials;
    // Absent: the system clock.
    std::shared_ptr<Clock> clock;
};

// Lives on the main thread. A field's change signal fires after a real change only, so a view
// reading the store from its handler sees the new value. The C++ derived views are computed from
// `data` at every read; QML reads them as two profile objects and three list models, brought up
// to date row by row after every change of `data`. Every change is saved in the background,
// the latest state winning; flush() waits for it.
//
// Relay mode (a client is present) and local mode (none) are fixed at construction.
class Store : public QObject {
    Q_OBJECT
    // Fields. Gestures are their raw values, dates seconds since 2001, optional ids empty text.
    Q_PROPERTY(QString page READ pageName WRITE setPageName NOTIFY pageChanged)
    Q_PROPERTY(QString notice READ notice WRITE setNotice NOTIFY noticeChanged)
    Q_PROPERTY(QString previewGesture READ previewGestureName WRITE setPreviewGestureName NOTIFY
                   previewGestureChanged)
    Q_PROPERTY(double previewStart READ previewStartSeconds WRITE setPreviewStartSeconds NOTIFY
                   previewStartChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)
    Q_PROPERTY(bool companionVisible READ companionVisible WRITE setCompanionVisible NOTIFY
                   companionVisibleChanged)
    Q_PROPERTY(QString friendGesture READ friendGestureName NOTIFY friendGestureChanged)
    Q_PROPERTY(double friendStart READ friendStartSeconds NOTIFY friendStartChanged)
    Q_PROPERTY(QString friendPerformerID READ friendPerformerText NOTIFY friendPerformerIDChanged)
    // What the selected friend performs: `friendGesture` while they are its performer, else idle.
    Q_PROPERTY(QString personGesture READ personGestureName NOTIFY personGestureChanged)
    Q_PROPERTY(QString connectionStatus READ connectionStatus NOTIFY connectionStatusChanged)
    Q_PROPERTY(bool online READ online NOTIFY connectionStatusChanged)
    Q_PROPERTY(bool remoteReady READ remoteReady NOTIFY remoteReadyChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)
    Q_PROPERTY(bool connecting READ connecting NOTIFY connectingChanged)
    Q_PROPERTY(int sentCount READ sentCount NOTIFY sentCountChanged)
    Q_PROPERTY(int joinedCount READ joinedCount NOTIFY joinedCountChanged)
    Q_PROPERTY(bool localMode READ localMode CONSTANT)
    // The rules the studio shows: how much of a name and a message is kept, and the bubble a
    // private preview shows instead of a moment's text.
    Q_PROPERTY(int nameLimit READ nameLimit CONSTANT)
    Q_PROPERTY(int messageLimit READ messageLimit CONSTANT)
    Q_PROPERTY(QString privateBubble READ privateBubble CONSTANT)
    // Derived views for QML.
    Q_PROPERTY(tillow::ProfileObject* me READ meObject CONSTANT)
    Q_PROPERTY(tillow::ProfileObject* person READ personObject CONSTANT)
    Q_PROPERTY(QAbstractListModel* profilesModel READ profilesModel CONSTANT)
    Q_PROPERTY(QAbstractListModel* peopleModel READ peopleModel CONSTANT)
    Q_PROPERTY(QAbstractListModel* incomingModel READ incomingModel CONSTANT)
    Q_PROPERTY(
        bool ownAvatarVisible READ ownAvatarVisible WRITE setOwnAvatarVisible NOTIFY dataChanged)

public:
    using Page = ViewState::Page;
    // User-perceived characters kept of a profile's name and of a moment's message.
    static constexpr int kNameLimit = 32;
    static constexpr int kMessageLimit = 120;
    static int nameLimit() { return kNameLimit; }
    static int messageLimit() { return kMessageLimit; }
    static QString privateBubble() { return storeText(StoreText::PrivateBubble); }

    // `file` absent: the user's library. `serviceURL` absent: the built-in relay when `file` is
    // absent too, otherwise local mode. Never fails; an unusable file gives an empty library.
    explicit Store(std::optional<QString> file = std::nullopt,
                   std::optional<QUrl> serviceURL = std::nullopt, QObject* parent = nullptr);
    // A store on `file` with the given relay, credentials and clock.
    Store(const QString& file, StoreServices services, QObject* parent = nullptr);
    // Waits for the last save.
    ~Store() override;

    // The user's library file: the generic data folder + "/Tillowmere Native/library.json".
    static QString defaultLibraryFile();
    // The services Store(file, serviceURL) makes: a relay client for `serviceURL` (the built-in
    // relay when `file` is absent too), the keychain's credentials for the user's library, else
    // tokens in memory; no clock (the system's).
    static StoreServices servicesFor(const std::optional<QString>& file,
                                     const std::optional<QUrl>& serviceURL);

    // --- stored library ---------------------------------------------------------------------
    const Archive& data() const { return data_; }
    // Replaces the library in memory; the caller saves (the delegate records delivered ids so).
    void setData(Archive data);
    // Asks for the whole library to be written (in the background; a failure goes to `notice`)
    // and announces `displayChanged`.
    void save();
    // Waits until every save asked for is on disk; a failure goes to `notice` before it returns.
    void flush();

    // --- fields ---------------------------------------------------------------------------------
    Page page() const { return view_->page(); }
    void setPage(Page page) { view_->setPage(page); }
    QString notice() const { return view_->notice(); }
    void setNotice(const QString& notice) { view_->setNotice(notice); }
    Gesture previewGesture() const { return view_->previewGesture(); }
    void setPreviewGesture(Gesture gesture) { view_->setPreviewGesture(gesture); }
    Date previewStart() const { return view_->previewStart(); }
    void setPreviewStart(Date start) { view_->setPreviewStart(start); }
    bool reduceMotion() const { return view_->reduceMotion(); }
    void setReduceMotion(bool reduce) { view_->setReduceMotion(reduce); }
    bool companionVisible() const { return view_->companionVisible(); }
    void setCompanionVisible(bool visible) { view_->setCompanionVisible(visible); }
    Gesture friendGesture() const { return view_->friendGesture(); }
    void setFriendGesture(Gesture gesture) { view_->setFriendGesture(gesture); }
    Date friendStart() const { return view_->friendStart(); }
    void setFriendStart(Date start) { view_->setFriendStart(start); }
    std::optional<QUuid> friendPerformerID() const { return view_->friendPerformerID(); }
    void setFriendPerformerID(std::optional<QUuid> id) { view_->setFriendPerformerID(id); }
    QString connectionStatus() const { return view_->connectionStatus(); }
    using Connection = ViewState::Connection;
    Connection connection() const { return view_->connection(); }
    bool online() const { return connection() == Connection::Online; }
    bool remoteReady() const { return view_->remoteReady(); }
    bool sending() const { return view_->sending(); }
    bool connecting() const { return view_->connecting(); }
    int sentCount() const { return sentCount_; }
    int joinedCount() const { return joinedCount_; }

    QString file() const;
    bool localMode() const;

    // --- derived views --------------------------------------------------------------------------
    // The active profile, else the first one.
    Profile me() const;
    // The active profile's connections: the relay's list in relay mode, library profiles locally.
    QList<Profile> people() const;
    // The selected connection, else the first; absent without connections.
    std::optional<Profile> person() const;
    // Moments to the active profile from its connections, newest first, stable for equal dates.
    QList<Moment> incoming() const;
    bool ownAvatarVisible() const;
    void setOwnAvatarVisible(bool visible);
    bool showsDesktop(DesktopLane lane) const;
    void select(const QUuid& id);

    // --- profiles -------------------------------------------------------------------------------
    // Edits the active profile in place, counts a revision and saves; nothing when none is
    // active.
    void update(const std::function<void(Profile&)>& edit);
    void requestRefresh();
    void switchProfile(const QUuid& id);
    Q_INVOKABLE void addProfile(const QString& name);
    Q_INVOKABLE void deleteProfile();

    // --- connections, moments, day states ------------------------------------------------------
    // Named after the user's actions; use QObject::connect/disconnect qualified inside Store.
    bool connect(const QString& code);
    void disconnect(const QUuid& friendID);
    void performGesture(Gesture gesture);
    bool send(Gesture gesture, const QString& text);
    std::optional<DesktopEvent> incomingEvent(const Moment& moment) const;
    void receive(const Moment& moment);
    // Records that the incoming moment was played on the desktop, once, and saves; what the
    // desktop shows stays as it is, so no `displayChanged`.
    void markDelivered(const QUuid& momentID);
    bool delivered(const QUuid& momentID) const;
    Q_INVOKABLE void shareState(const QString& state, double hours);

    // --- relay loop -----------------------------------------------------------------------------
    // Starts the one polling loop: a pass, a pause, and again, for as long as the store lives.
    // Nothing in local mode or when the loop runs already.
    void startInternet();
    // One relay pass; finishes at once in local mode or while another pass is under way. Never
    // throws: failures go to `connectionStatus` and `notice`.
    QCoro::Task<> refreshInternet();

    // --- for QML: ids and texts as QString, gestures as their raw values -----------------------
    ProfileObject* meObject() const;
    ProfileObject* personObject() const;
    ProfileListModel* profilesModel() const;
    ProfileListModel* peopleModel() const;
    MomentListModel* incomingModel() const;

    // An id that does not parse, or a gesture text that names no gesture, does nothing.
    Q_INVOKABLE void select(const QString& id);
    Q_INVOKABLE void switchProfile(const QString& id);
    Q_INVOKABLE bool connectCode(const QString& code) { return connect(code); }
    Q_INVOKABLE void disconnectFriend(const QString& id);
    Q_INVOKABLE void performGesture(const QString& gesture);
    Q_INVOKABLE bool send(const QString& gesture, const QString& text);
    // Replays the incoming moment with that id; nothing when there is none.
    Q_INVOKABLE void receive(const QString& momentID);
    // One edit of the active profile each (`update`).
    Q_INVOKABLE void setName(const QString& name);
    Q_INVOKABLE void pickCharacter(const QString& characterID);
    Q_INVOKABLE void setTrait(const QString& key, const QString& value);
    Q_INVOKABLE void setStyle(int style);
    Q_INVOKABLE void setPrivatePreview(bool on);
    Q_INVOKABLE void setPaused(bool on);
    // The preview back to idle, starting now.
    Q_INVOKABLE void resetPreview();
    // The store's clock: seconds since 2001.
    Q_INVOKABLE double now() const;

signals:
    // What the desktop follows, each emitted inside the operation that causes it: a character
    // to perform now; what it shows changed (the library, reduce motion, visibility), once per
    // change; a moment the relay confirmed; a connection the relay made.
    void companionEvent(const tillow::DesktopEvent& event);
    void displayChanged();
    void sent();
    void joined();

    void dataChanged();
    void pageChanged();
    void noticeChanged();
    void previewGestureChanged();
    void previewStartChanged();
    void reduceMotionChanged();
    void companionVisibleChanged();
    void friendGestureChanged();
    void friendStartChanged();
    void friendPerformerIDChanged();
    void personGestureChanged();
    void connectionStatusChanged();
    void remoteReadyChanged();
    void sendingChanged();
    void connectingChanged();
    void sentCountChanged();
    void joinedCountChanged();

private:
    friend class LocalCircle;
    friend class RelayCircle;
    friend class StoreProbe;

    // Property adaptors for QML.
    QString pageName() const { return ViewState::pageName(page()); }
    void setPageName(const QString& name);
    QString previewGestureName() const;
    void setPreviewGestureName(const QString& raw);
    double previewStartSeconds() const { return previewStart().sinceReference; }
    void setPreviewStartSeconds(double seconds) { setPreviewStart(Date{seconds}); }
    QString friendGestureName() const;
    double friendStartSeconds() const { return friendStart().sinceReference; }
    QString friendPerformerText() const;
    QString personGestureName() const;

    // Every change of `data_` goes through here so that it is announced and the QML views
    // follow. `moments` false: the edit leaves the moments alone, so the incoming list is only
    // looked at again when the active profile, its connections or its people changed.
    template <typename Edit> void changeData(Edit&& edit, bool moments = true) {
        edit(data_);
        refreshViews(moments);
        emit dataChanged();
    }
    void refreshViews(bool moments);
    QList<Profile> peopleOf(const Profile& owner) const;

    static Profile newProfile(const QString& name, const QString& preset);
    // The active profile when `id` is absent; everything that refers to it goes with it.
    void removeLocalProfile(std::optional<QUuid> id = std::nullopt);
    void showOwnGesture(Gesture gesture, const QString& text);
    void announceSent();
    void announceJoined();

    // What a send carries once the checks both circles make have passed; absent (with the
    // circle's notice shown) when there is no friend or one of the two is paused.
    struct Outgoing {
        Profile owner;
        Profile recipient;
        QString body;
    };
    std::optional<Outgoing> outgoing(Gesture gesture, const QString& text, StoreText noFriendNotice,
                                     StoreText pausedNotice);

    Archive data_;
    std::shared_ptr<RelayClient> relay_;
    std::shared_ptr<Credentials> credentials_;
    std::shared_ptr<Clock> clock_;
    LibraryFile* file_ = nullptr;
    ViewState* view_ = nullptr;
    LibraryViews* views_ = nullptr;
    std::unique_ptr<Circle> circle_;
    // `data_.delivered` as a set, made again when the list is another or another size.
    mutable QSet<QUuid> deliveredIndex_;
    mutable const QUuid* deliveredIndexed_ = nullptr;
    mutable qsizetype deliveredIndexedSize_ = -1;
    int sentCount_ = 0;
    int joinedCount_ = 0;
    int profileRevision_ = 0;
};

} // namespace tillow
