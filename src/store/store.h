#pragma once

#include "model/basics.h"
#include "model/gesture.h"
#include "model/records.h"
#include "relay/relay_seams.h"
#include "stage/desktop_stage.h"
#include "store/clock.h"
#include "store/list_models.h"
#include "store/profile_object.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <QVariant>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tillow {

class InternetClient;
class DeviceCredentials;
struct InternetSnapshot;

// What a store works with. The application's store makes the real ones itself (Store(file,
// serviceURL)); tests hand in fakes.
struct StoreServices {
    // Absent: local mode.
    std::shared_ptr<RelayClient> relay;
    // Absent: tokens in memory only (an ephemeral DeviceCredentials).
    std::shared_ptr<Credentials> credentials;
    // Absent: the system clock.
    std::shared_ptr<const Clock> clock;
};

// The application state: the stored library and what the studio shows, and every user action.
// Lives on the main thread. Every write of an observable field emits its change signal, also when
// the value stays the same; the signal follows the write, so a view reading the store from its
// handler sees the new value. The C++ derived views are recomputed from `data` at every read; QML
// reads them as two profile objects and three list models, brought up to date row by row after
// every change of `data`.
//
// Relay mode (a client is present) and local mode (none) are fixed at construction.
class Store : public QObject {
    Q_OBJECT
    // Fields. Gestures are their raw values, dates seconds since 2001, optional ids empty text.
    Q_PROPERTY(QString page READ page WRITE setPage NOTIFY pageChanged)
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
    Q_PROPERTY(QString connectionStatus READ connectionStatus NOTIFY connectionStatusChanged)
    Q_PROPERTY(bool remoteReady READ remoteReady NOTIFY remoteReadyChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)
    Q_PROPERTY(bool connecting READ connecting NOTIFY connectingChanged)
    Q_PROPERTY(int sentCount READ sentCount NOTIFY sentCountChanged)
    Q_PROPERTY(int joinedCount READ joinedCount NOTIFY joinedCountChanged)
    Q_PROPERTY(bool localMode READ localMode CONSTANT)
    // Derived views for QML.
    Q_PROPERTY(tillow::ProfileObject* me READ meObject CONSTANT)
    Q_PROPERTY(tillow::ProfileObject* person READ personObject CONSTANT)
    Q_PROPERTY(QAbstractListModel* profilesModel READ profilesModel CONSTANT)
    Q_PROPERTY(QAbstractListModel* peopleModel READ peopleModel CONSTANT)
    Q_PROPERTY(QAbstractListModel* incomingModel READ incomingModel CONSTANT)
    Q_PROPERTY(
        bool ownAvatarVisible READ ownAvatarVisible WRITE setOwnAvatarVisible NOTIFY dataChanged)

public:
    // `file` absent: the user's library. `serviceURL` absent: the built-in relay when `file` is
    // absent too, otherwise local mode. Never fails; an unusable file gives an empty library.
    explicit Store(std::optional<QString> file = std::nullopt,
                   std::optional<QUrl> serviceURL = std::nullopt, QObject* parent = nullptr);
    // A store on `file` with the given relay, credentials and clock.
    Store(const QString& file, StoreServices services, QObject* parent = nullptr);
    ~Store() override;

    // The user's library file: the generic data folder + "/Tillowmere Native/library.json".
    static QString defaultLibraryFile();

    // --- stored library ---------------------------------------------------------------------
    const Archive& data() const { return data_; }
    // Replaces the library in memory; the caller saves (the delegate records delivered ids so).
    void setData(Archive data);
    // Writes the whole library atomically; a failure goes to `notice`. Always ends with
    // `displayChanged`.
    void save();

    // --- fields ---------------------------------------------------------------------------------
    QString page() const { return page_; }
    void setPage(const QString& page);
    QString notice() const { return notice_; }
    void setNotice(const QString& notice);
    Gesture previewGesture() const { return previewGesture_; }
    void setPreviewGesture(Gesture gesture);
    Date previewStart() const { return previewStart_; }
    void setPreviewStart(Date start);
    bool reduceMotion() const { return reduceMotion_; }
    void setReduceMotion(bool reduce);
    bool companionVisible() const { return companionVisible_; }
    void setCompanionVisible(bool visible);
    Gesture friendGesture() const { return friendGesture_; }
    void setFriendGesture(Gesture gesture);
    Date friendStart() const { return friendStart_; }
    void setFriendStart(Date start);
    std::optional<QUuid> friendPerformerID() const { return friendPerformerID_; }
    void setFriendPerformerID(std::optional<QUuid> id);
    QString connectionStatus() const { return connectionStatus_; }
    bool remoteReady() const { return remoteReady_; }
    bool sending() const { return sending_; }
    bool connecting() const { return connecting_; }
    int sentCount() const { return sentCount_; }
    int joinedCount() const { return joinedCount_; }

    QString file() const { return file_; }
    bool localMode() const { return !relay_; }
    // Absent in local mode.
    RelayClient* relay() const { return relay_.get(); }
    // The relay client when it is the real one; absent in local mode and with a fake relay.
    InternetClient* internet() const;
    Credentials& credentials() const { return *credentials_; }
    const Clock& clock() const { return *clock_; }
    bool refreshBusy() const { return refreshBusy_; }
    int profileRevision() const { return profileRevision_; }
    int uploadedRevision() const { return uploadedRevision_; }
    std::optional<QUuid> registeredProfile() const { return registeredProfile_; }

    // --- callbacks (run synchronously inside the operation that triggers them) ------------------
    void setCompanionEvent(std::function<void(const DesktopEvent&)> callback);
    void setDisplayChanged(std::function<void()> callback);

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
    // The active profile when `id` is absent; everything that refers to it goes with it.
    void removeLocalProfile(std::optional<QUuid> id = std::nullopt);

    // --- connections, moments, day states ------------------------------------------------------
    // Named after the user's actions; use QObject::connect/disconnect qualified inside Store.
    bool connect(const QString& code);
    void disconnect(const QUuid& friendID);
    void performGesture(Gesture gesture);
    bool send(Gesture gesture, const QString& text);
    std::optional<DesktopEvent> incomingEvent(const Moment& moment) const;
    void receive(const Moment& moment);
    Q_INVOKABLE void shareState(const QString& state, double hours);

    // --- relay loop -----------------------------------------------------------------------------
    // Starts the one polling loop: a pass, a pause, and again, for as long as the store lives.
    // Nothing in local mode or when the loop runs already.
    void startInternet();
    // One relay pass; finishes at once in local mode or while another pass is under way. Never
    // throws: failures go to `connectionStatus` and `notice`.
    QCoro::Task<> refreshInternet();
    // Merges the relay's view of the active profile into the library and saves; a snapshot of
    // another profile, or any snapshot in local mode, changes nothing. `preserveDraft` keeps
    // local edits made meanwhile.
    void applyInternet(const InternetSnapshot& snapshot, bool preserveDraft = false);
    // The loop's pause after a pass, by whether the client long-polls its sync.
    std::chrono::milliseconds internetPause() const;
    // Shorter pauses for tests.
    void setInternetPauses(std::chrono::milliseconds withLongPolling,
                           std::chrono::milliseconds without);

    // --- for QML: ids and texts as QString, gestures as their raw values -----------------------
    ProfileObject* meObject() const { return meObject_; }
    ProfileObject* personObject() const { return personObject_; }
    ProfileListModel* profilesModel() const { return profilesModel_; }
    ProfileListModel* peopleModel() const { return peopleModel_; }
    MomentListModel* incomingModel() const { return incomingModel_; }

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
    // For the studio's own display settings (reduce motion, visibility).
    Q_INVOKABLE void notifyDisplayChanged();
    // The store's clock: seconds since 2001.
    Q_INVOKABLE double now() const;

signals:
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
    void connectionStatusChanged();
    void remoteReadyChanged();
    void sendingChanged();
    void connectingChanged();
    void sentCountChanged();
    void joinedCountChanged();

private:
    // Property adaptors for QML.
    QString previewGestureName() const;
    void setPreviewGestureName(const QString& raw);
    double previewStartSeconds() const { return previewStart_.sinceReference; }
    void setPreviewStartSeconds(double seconds) { setPreviewStart(Date{seconds}); }
    QString friendGestureName() const;
    double friendStartSeconds() const { return friendStart_.sinceReference; }
    QString friendPerformerText() const;

    void setConnectionStatus(const QString& status);
    void setRemoteReady(bool ready);
    void setSending(bool sending);
    void setConnecting(bool connecting);
    // Every change of `data_` goes through here so that it is announced and the QML views
    // follow. `moments` false: the edit leaves the moments alone, so the incoming list is only
    // looked at again when the active profile, its connections or its people changed.
    template <typename Edit> void changeData(Edit&& edit, bool moments = true) {
        edit(data_);
        refreshViews(moments);
        emit dataChanged();
    }
    void refreshViews(bool moments);
    qsizetype meIndex() const;
    QList<Profile> peopleOf(const Profile& owner) const;
    static std::optional<Profile> personAmong(const QList<Profile>& people,
                                              const std::optional<QUuid>& selected);
    // Positions in `data_.moments` of the owner's incoming moments, newest first.
    QList<qsizetype> incomingIndexes(const Profile& owner) const;
    QList<IncomingRow> incomingRows(const Profile& owner, const QList<Profile>& people) const;

    static StoreServices servicesFor(const std::optional<QString>& file,
                                     const std::optional<QUrl>& serviceURL);
    void load();
    // Moves an unreadable library aside before the first save replaces it; false when it could
    // not, with the reason in `error`.
    bool keepUnreadableAside(QString& error);
    void showOwnGesture(Gesture gesture, const QString& text);
    static Profile newProfile(const QString& name, const QString& preset);

    // The merge of applyInternet; `onlyWhenChanged` skips the change and the save when the
    // library would stay exactly as it is.
    void merge(const InternetSnapshot& snapshot, bool preserveDraft, bool onlyWhenChanged);
    bool momentsUnchanged(const QUuid& ownID, const QList<Moment>& incoming) const;

    // Relay branches of the public operations; each starts a task of its own.
    void connectInternet(const QString& code);
    void sendInternet(Gesture gesture, const QString& text);
    void disconnectInternet(const QUuid& friendID);
    void deleteInternetProfile();
    // The tasks. They hold the store weakly and take their arguments by value, since they
    // outlive the call that starts them.
    QCoro::Task<> internetLoop();
    QCoro::Task<> connectTask(QString code, QUuid asking);
    QCoro::Task<> sendTask(QUuid id, QUuid sender, Profile friendProfile, Gesture gesture,
                           QString text);
    QCoro::Task<> disconnectTask(QUuid friendID, QUuid asking);
    QCoro::Task<> deleteTask(QUuid target);

    Archive data_;
    QString page_ = QStringLiteral("Studio");
    QString notice_;
    Gesture previewGesture_ = Gesture::idle;
    Date previewStart_;
    bool reduceMotion_ = false;
    bool companionVisible_ = true;
    std::function<void(const DesktopEvent&)> companionEvent_;
    Gesture friendGesture_ = Gesture::idle;
    Date friendStart_;
    std::optional<QUuid> friendPerformerID_;
    std::function<void()> displayChanged_;
    QString connectionStatus_ = QStringLiteral("Connecting\u2026");
    bool remoteReady_ = false;
    bool sending_ = false;
    bool connecting_ = false;
    int sentCount_ = 0;
    int joinedCount_ = 0;
    QString file_;
    std::shared_ptr<RelayClient> relay_;
    std::shared_ptr<Credentials> credentials_;
    std::shared_ptr<const Clock> clock_;
    bool internetStarted_ = false;
    bool refreshBusy_ = false;
    std::chrono::milliseconds longPollPause_{1000};
    std::chrono::milliseconds pollPause_{3000};
    int profileRevision_ = 0;
    int uploadedRevision_ = -1;
    std::optional<QUuid> registeredProfile_;
    std::optional<QUuid> retryMessageID_;
    QString retryMessageSignature_;
    // Set when the file on disk could not be read or decoded and has not been kept aside yet.
    bool unreadablePending_ = false;

    ProfileObject* meObject_ = nullptr;
    ProfileObject* personObject_ = nullptr;
    ProfileListModel* profilesModel_ = nullptr;
    ProfileListModel* peopleModel_ = nullptr;
    MomentListModel* incomingModel_ = nullptr;
    // The owner the people and incoming lists were last made for.
    std::optional<Profile> viewsOwner_;
};

} // namespace tillow
