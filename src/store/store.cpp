#include "store/store.h"

#include "model/avatar.h"
#include "model/json.h"
#include "model/text.h"
#include "relay/device_credentials.h"
#include "relay/internet_client.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

namespace tillow {

namespace {

// Views hand records to QML as their library JSON forms.
QVariantMap variantOf(const Json& object) {
    return QJsonDocument::fromJson(dumpJson(object)).object().toVariantMap();
}

QVariantMap profileMap(const Profile& profile) {
    return variantOf(toJson(profile, DateCoding::Library));
}

QVariantList profileList(const QList<Profile>& profiles) {
    QVariantList list;
    list.reserve(profiles.size());
    for (const Profile& profile : profiles)
        list.append(profileMap(profile));
    return list;
}

} // namespace

Store::Store(std::optional<QString> file, std::optional<QUrl> serviceURL, QObject* parent)
    : QObject(parent) {
    std::optional<QUrl> base = serviceURL;
    if (!base && !file)
        base = internetServiceURL();
    if (base)
        internet_ = std::make_shared<InternetClient>(*base);
    credentials_ = std::make_shared<DeviceCredentials>(file.has_value());
    file_ = file ? *file : defaultLibraryFile();

    load();
    if (data_.profiles.isEmpty()) {
        changeData([](Archive& data) {
            const Profile first = newProfile(QStringLiteral("You"), QStringLiteral("fox"));
            data.profiles = {first};
            data.active = first.id;
        });
    }
    const bool activeExists =
        data_.active && std::any_of(data_.profiles.cbegin(), data_.profiles.cend(),
                                    [&](const Profile& p) { return p.id == *data_.active; });
    if (!activeExists)
        changeData([](Archive& data) { data.active = data.profiles.first().id; });
    save();
}

Store::~Store() = default;

QString Store::defaultLibraryFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Tillowmere Native/library.json");
}

void Store::load() {
    QFile in(file_);
    if (!in.exists())
        return;
    std::optional<Archive> loaded;
    if (in.open(QIODevice::ReadOnly))
        loaded = decodeLibrary(in.readAll());
    if (loaded)
        data_ = std::move(*loaded);
    else
        unreadablePending_ = true;
    emit dataChanged();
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
            QSaveFile out(file_);
            if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() ||
                !out.commit()) {
                error = out.errorString();
                out.cancelWriting();
            }
        }
    }
    if (!error.isEmpty())
        setNotice(QStringLiteral("Could not save changes: ") + error);
    if (displayChanged_)
        displayChanged_();
}

void Store::setData(Archive data) {
    changeData([&](Archive& current) { current = std::move(data); });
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

Profile Store::me() const {
    if (data_.active) {
        for (const Profile& profile : data_.profiles) {
            if (profile.id == *data_.active)
                return profile;
        }
    }
    // Never empty after construction; the fallback only keeps a broken caller from crashing.
    return data_.profiles.isEmpty() ? Profile() : data_.profiles.first();
}

QList<Profile> Store::people() const {
    const Profile owner = me();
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

std::optional<Profile> Store::person() const {
    const QList<Profile> all = people();
    if (all.isEmpty())
        return std::nullopt;
    if (data_.selected) {
        for (const Profile& profile : all) {
            if (profile.id == *data_.selected)
                return profile;
        }
    }
    return all.first();
}

QList<Moment> Store::incoming() const {
    const Profile owner = me();
    QList<Moment> result;
    for (const Moment& moment : data_.moments) {
        if (moment.recipient == owner.id && owner.connections.contains(moment.sender))
            result.append(moment);
    }
    std::stable_sort(result.begin(), result.end(),
                     [](const Moment& a, const Moment& b) { return a.date > b.date; });
    return result;
}

bool Store::ownAvatarVisible() const {
    return data_.showOwnAvatar.value_or(true);
}

void Store::setOwnAvatarVisible(bool visible) {
    changeData([&](Archive& data) { data.showOwnAvatar = visible; });
    save();
}

bool Store::showsDesktop(DesktopLane lane) const {
    if (!companionVisible_)
        return false;
    return lane == DesktopLane::friend_ ? true : ownAvatarVisible();
}

void Store::select(const QUuid& id) {
    changeData([&](Archive& data) { data.selected = id; });
    save();
}

QVariantMap Store::meMap() const {
    return profileMap(me());
}

QVariantList Store::peopleList() const {
    return profileList(people());
}

QVariant Store::personMap() const {
    const auto friendProfile = person();
    return friendProfile ? QVariant(profileMap(*friendProfile)) : QVariant();
}

QVariantList Store::incomingList() const {
    QVariantList list;
    for (const Moment& moment : incoming())
        list.append(variantOf(toJson(moment, DateCoding::Library)));
    return list;
}

QVariantList Store::profilesList() const {
    return profileList(data_.profiles);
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
    changeData([&](Archive& data) { edit(data.profiles[index]); });
    ++profileRevision_;
    save();
    requestRefresh();
}

void Store::switchProfile(const QUuid& id) {
    changeData([&](Archive& data) { data.active = id; });
    changeData([](Archive& data) { data.selected.reset(); });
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
    changeData([&](Archive& data) { data.profiles.append(profile); });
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
        changeData([](Archive& data) {
            data.active = data.profiles.first().id;
            data.selected.reset();
        });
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
        setNotice(QStringLiteral("That code does not belong to another profile on this Mac."));
        return false;
    }
    const qsizetype otherIndex = other - data_.profiles.cbegin();
    const QUuid otherID = other->id;
    if (!other->connections.contains(ownID))
        changeData([&](Archive& data) { data.profiles[otherIndex].connections.append(ownID); });
    update([&](Profile& profile) {
        if (!profile.connections.contains(otherID))
            profile.connections.append(otherID);
    });
    changeData([&](Archive& data) { data.selected = otherID; });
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
    moment.date = Date::now();
    changeData([&](Archive& data) { data.moments.append(moment); });
    save();
    showOwnGesture(gesture, body);
    setNotice(QStringLiteral("Sent to ") + friendProfile->name +
              QStringLiteral(". Your character greets them on their screen."));
    return true;
}

void Store::showOwnGesture(Gesture gesture, const QString& text) {
    setPreviewGesture(gesture);
    setPreviewStart(Date::now());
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
    changeData([&](Archive& data) {
        data.selected = event->profileID;
        if (!data.delivered)
            data.delivered = QList<QUuid>();
        if (!data.delivered->contains(moment.id))
            data.delivered->append(moment.id);
    });
    save();
    setFriendGesture(moment.gesture);
    setFriendStart(Date::now());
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
    const Date until = Date::now().adding(hours * 3600.0);
    update([&](Profile& profile) {
        profile.state = state;
        profile.stateUntil = until;
        profile.stateRecipients = {friendID};
    });
    setNotice(QStringLiteral("Shared with ") + friendProfile->name + QStringLiteral("."));
}

} // namespace tillow
