#include "store/store.h"

#include "model/atomic_file.h"
#include "model/avatar.h"
#include "model/json.h"
#include "model/platform_nouns.h"
#include "model/text.h"
#include "relay/device_credentials.h"
#include "relay/internet_client.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <QSet>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tillow {

StoreServices Store::servicesFor(const std::optional<QString>& file,
                                 const std::optional<QUrl>& serviceURL) {
    StoreServices services;
    std::optional<QUrl> base = serviceURL;
    if (!base && !file)
        base = internetServiceURL();
    if (base)
        services.relay = std::make_shared<InternetClient>(*base);
    services.credentials = std::make_shared<DeviceCredentials>(file.has_value());
    return services;
}

Store::Store(std::optional<QString> file, std::optional<QUrl> serviceURL, QObject* parent)
    : Store(file ? *file : defaultLibraryFile(), servicesFor(file, serviceURL), parent) {}

Store::Store(const QString& file, StoreServices services, QObject* parent)
    : QObject(parent)
    , relay_(std::move(services.relay))
    , credentials_(services.credentials ? std::move(services.credentials)
                                        : std::make_shared<DeviceCredentials>(true))
    , clock_(services.clock ? std::move(services.clock) : std::make_shared<SystemClock>()) {
    previewStart_ = clock_->now();
    friendStart_ = previewStart_;
    file_ = file;

    load();
    if (data_.profiles.isEmpty()) {
        changeData(
            [](Archive& data) {
                const Profile first = newProfile(QStringLiteral("You"), QStringLiteral("fox"));
                data.profiles = {first};
                data.active = first.id;
            },
            false);
    }
    const bool activeExists =
        data_.active && std::any_of(data_.profiles.cbegin(), data_.profiles.cend(),
                                    [&](const Profile& p) { return p.id == *data_.active; });
    if (!activeExists)
        changeData([](Archive& data) { data.active = data.profiles.first().id; }, false);

    // The QML views exist from here on, when the library holds a profile.
    meObject_ = new ProfileObject(this);
    personObject_ = new ProfileObject(this);
    profilesModel_ = new ProfileListModel(this);
    peopleModel_ = new ProfileListModel(this);
    incomingModel_ = new MomentListModel(this);
    refreshViews(true);
    save();
}

Store::~Store() = default;

InternetClient* Store::internet() const {
    return dynamic_cast<InternetClient*>(relay_.get());
}

QString Store::defaultLibraryFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Tillowmere Native/library.json");
}

void Store::load() {
    if (!QFileInfo::exists(file_))
        return;
    // Only a regular file is read, and it is opened without waiting: a FIFO or a device in the
    // library's place is unreadable, never a start that hangs.
    std::optional<Archive> loaded;
    const QByteArray name = QFile::encodeName(file_);
    struct stat info {};
    if (::stat(name.constData(), &info) == 0 && S_ISREG(info.st_mode)) {
        const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        QFile in;
        if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
            in.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
            loaded = decodeLibrary(in.readAll());
        else if (fd >= 0)
            ::close(fd);
    }
    if (loaded)
        changeData([&](Archive& data) { data = std::move(*loaded); });
    else
        unreadablePending_ = true;
}

bool Store::keepUnreadableAside(QString& error) {
    QFileInfo info(file_);
    if (!info.exists() && !info.isSymLink())
        return true; // gone meanwhile: nothing left to lose
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString base = info.completeBaseName() + QStringLiteral(".unreadable-") + stamp;
    QString aside = info.dir().filePath(base + QStringLiteral(".json"));
    for (int n = 2; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
        aside = info.dir().filePath(base + QStringLiteral("-%1.json").arg(n));
    if (QFile::rename(file_, aside))
        return true;
    error = QStringLiteral("The unreadable library could not be kept aside as %1.")
                .arg(QDir::toNativeSeparators(aside));
    return false;
}

void Store::save() {
    QString error;
    const QFileInfo info(file_);
    if (!QDir().mkpath(info.absolutePath())) {
        error = QStringLiteral("The folder %1 could not be created.")
                    .arg(QDir::toNativeSeparators(info.absolutePath()));
    } else if (!unreadablePending_ || keepUnreadableAside(error)) {
        unreadablePending_ = false;
        QByteArray bytes;
        try {
            bytes = encodeLibrary(data_);
        } catch (const std::exception& e) {
            error = QStringLiteral("The library could not be encoded (%1).")
                        .arg(QString::fromUtf8(e.what()));
        }
        if (error.isEmpty()) {
            if (const std::optional<QString> reason = writeFileAtomically(file_, bytes))
                error = QStringLiteral("The library could not be written to %1 (%2).")
                            .arg(QDir::toNativeSeparators(file_), *reason);
        }
    }
    // A failed save keeps every change in memory; the next change saves the whole library again.
    static const QString failed = QStringLiteral("Could not save changes: ");
    if (!error.isEmpty())
        setNotice(failed + error);
    else if (notice_.startsWith(failed))
        setNotice(QString()); // the library on disk is whole again
    if (displayChanged_)
        displayChanged_();
}

void Store::setData(Archive data) {
    // A copy of data() whose moments were not touched still shares their storage: the incoming
    // list need not be looked at again (the delegate records delivered ids this way).
    const bool sameMoments = data.moments.size() == data_.moments.size() &&
                             data.moments.constData() == data_.moments.constData();
    changeData([&](Archive& current) { current = std::move(data); }, !sameMoments);
}

// --- fields -----------------------------------------------------------------------------------

void Store::setPage(const QString& page) {
    page_ = page;
    emit pageChanged();
}

void Store::setNotice(const QString& notice) {
    notice_ = notice;
    emit noticeChanged();
}

void Store::setPreviewGesture(Gesture gesture) {
    previewGesture_ = gesture;
    emit previewGestureChanged();
}

void Store::setPreviewStart(Date start) {
    previewStart_ = start;
    emit previewStartChanged();
}

void Store::setReduceMotion(bool reduce) {
    reduceMotion_ = reduce;
    emit reduceMotionChanged();
}

void Store::setCompanionVisible(bool visible) {
    companionVisible_ = visible;
    emit companionVisibleChanged();
}

void Store::setFriendGesture(Gesture gesture) {
    friendGesture_ = gesture;
    emit friendGestureChanged();
}

void Store::setFriendStart(Date start) {
    friendStart_ = start;
    emit friendStartChanged();
}

void Store::setFriendPerformerID(std::optional<QUuid> id) {
    friendPerformerID_ = id;
    emit friendPerformerIDChanged();
}

void Store::setConnectionStatus(const QString& status) {
    connectionStatus_ = status;
    emit connectionStatusChanged();
}

void Store::setRemoteReady(bool ready) {
    remoteReady_ = ready;
    emit remoteReadyChanged();
}

QString Store::previewGestureName() const {
    return rawValue(previewGesture_);
}

void Store::setPreviewGestureName(const QString& raw) {
    if (const auto gesture = gestureFromRawValue(raw))
        setPreviewGesture(*gesture);
}

QString Store::friendGestureName() const {
    return rawValue(friendGesture_);
}

QString Store::friendPerformerText() const {
    return friendPerformerID_ ? uuidText(*friendPerformerID_) : QString();
}

void Store::setCompanionEvent(std::function<void(const DesktopEvent&)> callback) {
    companionEvent_ = std::move(callback);
}

void Store::setDisplayChanged(std::function<void()> callback) {
    displayChanged_ = std::move(callback);
}

// --- derived views ----------------------------------------------------------------------------

qsizetype Store::meIndex() const {
    if (data_.active) {
        for (qsizetype i = 0; i < data_.profiles.size(); ++i) {
            if (data_.profiles[i].id == *data_.active)
                return i;
        }
    }
    return 0;
}

Profile Store::me() const {
    // Never empty after construction; the fallback only keeps a broken caller from crashing.
    return data_.profiles.isEmpty() ? Profile() : data_.profiles[meIndex()];
}

QList<Profile> Store::peopleOf(const Profile& owner) const {
    if (!localMode()) {
        if (!data_.internetPeople)
            return {};
        return data_.internetPeople->value(uuidText(owner.id));
    }
    QList<Profile> result;
    for (const Profile& profile : data_.profiles) {
        if (owner.connections.contains(profile.id))
            result.append(profile);
    }
    return result;
}

QList<Profile> Store::people() const {
    return peopleOf(me());
}

std::optional<Profile> Store::personAmong(const QList<Profile>& people,
                                          const std::optional<QUuid>& selected) {
    if (people.isEmpty())
        return std::nullopt;
    if (selected) {
        for (const Profile& profile : people) {
            if (profile.id == *selected)
                return profile;
        }
    }
    return people.first();
}

std::optional<Profile> Store::person() const {
    return personAmong(people(), data_.selected);
}

QList<qsizetype> Store::incomingIndexes(const Profile& owner) const {
    const QSet<QUuid> connected(owner.connections.cbegin(), owner.connections.cend());
    QList<qsizetype> picked;
    for (qsizetype i = 0; i < data_.moments.size(); ++i) {
        const Moment& moment = data_.moments[i];
        if (moment.recipient == owner.id && connected.contains(moment.sender))
            picked.append(i);
    }
    std::stable_sort(picked.begin(), picked.end(), [&](qsizetype a, qsizetype b) {
        return data_.moments[a].date > data_.moments[b].date;
    });
    return picked;
}

QList<Moment> Store::incoming() const {
    QList<Moment> result;
    for (qsizetype i : incomingIndexes(me()))
        result.append(data_.moments[i]);
    return result;
}

QList<IncomingRow> Store::incomingRows(const Profile& owner, const QList<Profile>& people) const {
    // The first of the people with a sender's id speaks for them, as on the desktop.
    QHash<QUuid, const Profile*> senders;
    for (const Profile& profile : people) {
        if (!senders.contains(profile.id))
            senders.insert(profile.id, &profile);
    }
    const QList<qsizetype> picked = incomingIndexes(owner);
    // Shared by the rows of unknown senders; a default avatar per row would build its traits.
    static const Avatar unknown;
    QList<IncomingRow> rows;
    rows.reserve(picked.size());
    for (qsizetype i : picked) {
        IncomingRow row{data_.moments[i], false, QString(), unknown};
        if (const Profile* sender = senders.value(row.moment.sender)) {
            row.senderKnown = true;
            row.senderName = sender->name;
            row.senderAvatar = sender->avatar;
        }
        rows.append(std::move(row));
    }
    return rows;
}

void Store::refreshViews(bool moments) {
    if (!meObject_ || data_.profiles.isEmpty())
        return; // not shown before construction has made a profile
    const qsizetype own = meIndex();
    const Profile owner = data_.profiles[own];
    const QList<Profile> folks = peopleOf(owner);
    profilesModel_->show(data_.profiles, own);
    meObject_->show(owner);
    personObject_->show(personAmong(folks, data_.selected));
    // Another owner's lists mean something else: they are replaced, not edited.
    if (!viewsOwner_ || viewsOwner_->id != owner.id) {
        peopleModel_->replace(folks);
        incomingModel_->replace(incomingRows(owner, folks));
    } else {
        const bool peopleChanged = peopleModel_->profiles() != folks;
        if (peopleChanged)
            peopleModel_->show(folks);
        if (moments || peopleChanged || viewsOwner_->connections != owner.connections)
            incomingModel_->show(incomingRows(owner, folks));
    }
    viewsOwner_ = owner;
}

bool Store::ownAvatarVisible() const {
    return data_.showOwnAvatar.value_or(true);
}

void Store::setOwnAvatarVisible(bool visible) {
    changeData([&](Archive& data) { data.showOwnAvatar = visible; }, false);
    save();
}

bool Store::showsDesktop(DesktopLane lane) const {
    if (!companionVisible_)
        return false;
    return lane == DesktopLane::friend_ ? true : ownAvatarVisible();
}

void Store::select(const QUuid& id) {
    changeData([&](Archive& data) { data.selected = id; }, false);
    save();
}

// --- profiles ---------------------------------------------------------------------------------

Profile Store::newProfile(const QString& name, const QString& preset) {
    // Profile's defaults are the fresh ones: new id and code, no connections, "Awake".
    return Profile(name, Avatar::preset(preset, 0));
}

void Store::update(const std::function<void(Profile&)>& edit) {
    if (!data_.active)
        return;
    const auto found = std::find_if(data_.profiles.begin(), data_.profiles.end(),
                                    [&](const Profile& p) { return p.id == *data_.active; });
    if (found == data_.profiles.end())
        return;
    const qsizetype index = found - data_.profiles.begin();
    changeData([&](Archive& data) { edit(data.profiles[index]); }, false);
    ++profileRevision_;
    save();
    requestRefresh();
}

void Store::switchProfile(const QUuid& id) {
    changeData([&](Archive& data) { data.active = id; }, false);
    changeData([](Archive& data) { data.selected.reset(); }, false);
    setPreviewGesture(Gesture::idle);
    setFriendGesture(Gesture::idle);
    setFriendPerformerID(std::nullopt);
    registeredProfile_.reset();
    setRemoteReady(false);
    ++profileRevision_;
    uploadedRevision_ = -1;
    setConnectionStatus(QStringLiteral("Connecting\u2026"));
    save();
    requestRefresh();
}

void Store::addProfile(const QString& name) {
    const QString chosen =
        trimmedText(name).isEmpty() ? QStringLiteral("New friend") : graphemePrefix(name, 32);
    const Profile profile = newProfile(chosen, QStringLiteral("bunny"));
    changeData([&](Archive& data) { data.profiles.append(profile); }, false);
    switchProfile(profile.id);
    setPage(QStringLiteral("Studio"));
    setNotice(
        localMode()
            ? QStringLiteral(
                  "New local profile created. Customize it, then connect with an invite code.")
            : QStringLiteral(
                  "Profile created. Your internet code will appear in Circle once connected."));
}

void Store::deleteProfile() {
    if (!localMode()) {
        deleteInternetProfile();
        return;
    }
    removeLocalProfile();
}

void Store::removeLocalProfile(std::optional<QUuid> id) {
    const QUuid target = id ? *id : me().id;
    const bool wasActive = data_.active == target;
    changeData([&](Archive& data) {
        if (data.internetPeople)
            data.internetPeople->remove(uuidText(target));
        data.profiles.removeIf([&](const Profile& p) { return p.id == target; });
        data.moments.removeIf(
            [&](const Moment& m) { return m.sender == target || m.recipient == target; });
        for (Profile& profile : data.profiles)
            profile.connections.removeAll(target);
        if (data.profiles.isEmpty())
            data.profiles = {newProfile(QStringLiteral("You"), QStringLiteral("fox"))};
    });
    if (wasActive) {
        changeData(
            [](Archive& data) {
                data.active = data.profiles.first().id;
                data.selected.reset();
            },
            false);
        setPage(QStringLiteral("Studio"));
        registeredProfile_.reset();
        setRemoteReady(false);
        uploadedRevision_ = -1;
        ++profileRevision_;
    }
    save();
    requestRefresh();
}

// --- connections, moments, day states ---------------------------------------------------------

bool Store::connect(const QString& code) {
    if (!localMode()) {
        connectInternet(code);
        return false;
    }
    const QString wanted = trimmedText(code).toUpper();
    const QUuid ownID = me().id;
    const auto other = std::find_if(data_.profiles.cbegin(), data_.profiles.cend(),
                                    [&](const Profile& p) { return p.code == wanted; });
    if (other == data_.profiles.cend() || other->id == ownID) {
        setNotice(QStringLiteral("That code does not belong to another profile on this %1.")
                      .arg(platformNoun(PlatformNoun::Computer)));
        return false;
    }
    const qsizetype otherIndex = other - data_.profiles.cbegin();
    const QUuid otherID = other->id;
    if (!other->connections.contains(ownID))
        changeData([&](Archive& data) { data.profiles[otherIndex].connections.append(ownID); },
                   false);
    update([&](Profile& profile) {
        if (!profile.connections.contains(otherID))
            profile.connections.append(otherID);
    });
    changeData([&](Archive& data) { data.selected = otherID; }, false);
    save();
    setNotice(QStringLiteral("Connected. Your little circle is ready."));
    return true;
}

void Store::disconnect(const QUuid& friendID) {
    if (!localMode()) {
        disconnectInternet(friendID);
        return;
    }
    const QUuid ownID = me().id;
    changeData([&](Archive& data) {
        for (Profile& profile : data.profiles) {
            if (profile.id == ownID)
                profile.connections.removeAll(friendID);
            if (profile.id == friendID)
                profile.connections.removeAll(ownID);
        }
        data.moments.removeIf([&](const Moment& m) {
            return (m.sender == ownID && m.recipient == friendID) ||
                   (m.sender == friendID && m.recipient == ownID);
        });
        data.selected.reset();
    });
    save();
}

void Store::performGesture(Gesture gesture) {
    if (!person()) {
        showOwnGesture(gesture, message(gesture));
        setNotice(QStringLiteral(
            "Preview only. Connect a friend in Circle to send this gesture to their screen."));
        return;
    }
    send(gesture, QString());
}

bool Store::send(Gesture gesture, const QString& text) {
    if (!localMode()) {
        sendInternet(gesture, text);
        return false;
    }
    const auto friendProfile = person();
    if (!friendProfile) {
        setNotice(QStringLiteral("Connect a local profile first."));
        return false;
    }
    const Profile owner = me();
    if (owner.paused || friendProfile->paused) {
        setNotice(QStringLiteral("Sharing is paused for one of these profiles."));
        return false;
    }
    QString body = trimmedText(text);
    if (body.isEmpty())
        body = message(gesture);
    body = graphemePrefix(body, 120);

    Moment moment;
    moment.sender = owner.id;
    moment.recipient = friendProfile->id;
    moment.gesture = gesture;
    moment.text = body;
    moment.date = clock_->now();
    changeData([&](Archive& data) { data.moments.append(moment); });
    save();
    showOwnGesture(gesture, body);
    setNotice(QStringLiteral("Sent to ") + friendProfile->name +
              QStringLiteral(". Your character greets them on their screen."));
    return true;
}

void Store::showOwnGesture(Gesture gesture, const QString& text) {
    setPreviewGesture(gesture);
    setPreviewStart(clock_->now());
    if (companionEvent_) {
        const Profile owner = me();
        companionEvent_(DesktopEvent{owner.id, owner.avatar, gesture, text, DesktopLane::own});
    }
}

std::optional<DesktopEvent> Store::incomingEvent(const Moment& moment) const {
    const Profile owner = me();
    if (moment.recipient != owner.id || !owner.connections.contains(moment.sender))
        return std::nullopt;
    const QList<Profile> all = people();
    const auto sender = std::find_if(all.cbegin(), all.cend(),
                                     [&](const Profile& p) { return p.id == moment.sender; });
    if (sender == all.cend())
        return std::nullopt;
    const QString bubble =
        owner.privatePreview ? QStringLiteral("A little moment for you") : moment.text;
    return DesktopEvent{sender->id, sender->avatar, moment.gesture, bubble, DesktopLane::friend_};
}

void Store::receive(const Moment& moment) {
    const auto event = incomingEvent(moment);
    if (!event)
        return;
    changeData(
        [&](Archive& data) {
            data.selected = event->profileID;
            if (!data.delivered)
                data.delivered = QList<QUuid>();
            if (!data.delivered->contains(moment.id))
                data.delivered->append(moment.id);
        },
        false);
    save();
    setFriendGesture(moment.gesture);
    setFriendStart(clock_->now());
    setFriendPerformerID(event->profileID);
    if (companionEvent_)
        companionEvent_(*event);
}

void Store::shareState(const QString& state, double hours) {
    const auto friendProfile = person();
    if (!friendProfile || me().paused) {
        setNotice(QStringLiteral("Choose a connection and resume sharing first."));
        return;
    }
    const QUuid friendID = friendProfile->id;
    const Date until = clock_->now().adding(hours * 3600.0);
    update([&](Profile& profile) {
        profile.state = state;
        profile.stateUntil = until;
        profile.stateRecipients = {friendID};
    });
    setNotice(QStringLiteral("Shared with ") + friendProfile->name + QStringLiteral("."));
}

// --- for QML ---------------------------------------------------------------------------------

void Store::select(const QString& id) {
    if (const auto parsed = parseUuid(id))
        select(*parsed);
}

void Store::switchProfile(const QString& id) {
    if (const auto parsed = parseUuid(id))
        switchProfile(*parsed);
}

void Store::disconnectFriend(const QString& id) {
    if (const auto parsed = parseUuid(id))
        disconnect(*parsed);
}

void Store::performGesture(const QString& gesture) {
    if (const auto parsed = gestureFromRawValue(gesture))
        performGesture(*parsed);
}

bool Store::send(const QString& gesture, const QString& text) {
    const auto parsed = gestureFromRawValue(gesture);
    return parsed && send(*parsed, text);
}

void Store::receive(const QString& momentID) {
    const auto id = parseUuid(momentID);
    if (!id)
        return;
    for (const IncomingRow& row : incomingModel_->rows()) {
        if (row.moment.id == *id) {
            receive(Moment(row.moment));
            return;
        }
    }
}

void Store::setName(const QString& name) {
    const QString kept = graphemePrefix(name, 32);
    update([&](Profile& p) { p.name = kept; });
}

void Store::pickCharacter(const QString& characterID) {
    update([&](Profile& p) { p.avatar = Avatar::preset(characterID, p.avatar.style); });
}

void Store::setTrait(const QString& key, const QString& value) {
    update([&](Profile& p) { p.avatar.traits.insert(key, value); });
}

void Store::setStyle(int style) {
    update([&](Profile& p) { p.avatar.style = style; });
}

void Store::setPrivatePreview(bool on) {
    update([&](Profile& p) { p.privatePreview = on; });
}

void Store::setPaused(bool on) {
    update([&](Profile& p) { p.paused = on; });
}

void Store::resetPreview() {
    setPreviewGesture(Gesture::idle);
    setPreviewStart(Date{now()});
}

void Store::notifyDisplayChanged() {
    if (displayChanged_)
        displayChanged_();
}

double Store::now() const {
    return clock_->now().sinceReference;
}

} // namespace tillow
