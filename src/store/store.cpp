// The store itself: construction over its parts, the library in memory and saving it, the
// derived views for C++, and the actions on profiles, moments and day states.
#include "store/store.h"

#include "model/avatar.h"
#include "model/text.h"
#include "relay/device_credentials.h"
#include "relay/internet_client.h"
#include "store/circle.h"
#include "store/library_file.h"
#include "store/library_views.h"
#include "store/relay_circle.h"
#include "store/store_texts.h"

#include <QStandardPaths>

#include <algorithm>

namespace tillow {

// An explicit URL always gives a relay. Without one, internetServiceURL() is asked only when no
// file was named, so a store opened on a named file alone gets no relay and ends up with the
// LocalCircle.
StoreServices Store::servicesFor(const std::optional<QString>& file,
                                 const std::optional<QUrl>& serviceURL) {
    StoreServices services;
    std::optional<QUrl> base = serviceURL;
    if (!base && !file)
        base = internetServiceURL();
    if (base)
        services.relay = std::make_shared<InternetClient>(*base);
    // True for a named file, false for the default library; the constructor's own fallback for
    // missing credentials passes true as well.
    services.credentials = std::make_shared<DeviceCredentials>(file.has_value());
    return services;
}

// servicesFor gets the optionals as they came, not the resolved path: whether a file was named
// decides both the relay and the kind of credentials, and that is lost once the default is filled
// in.
Store::Store(std::optional<QString> file, std::optional<QUrl> serviceURL, QObject* parent)
    : Store(file ? *file : defaultLibraryFile(), servicesFor(file, serviceURL), parent) {}

// Credentials and clock left null in `services` are replaced by defaults, while a null relay stays
// null and means a local store. view_ reads clock_ in its initialiser, so clock_ has to be
// declared before view_ in the class: members are initialised in declaration order.
Store::Store(const QString& file, StoreServices services, QObject* parent)
    : QObject(parent)
    , relay_(std::move(services.relay))
    , credentials_(services.credentials ? std::move(services.credentials)
                                        : std::make_shared<DeviceCredentials>(true))
    , clock_(services.clock ? std::move(services.clock) : std::make_shared<SystemClock>())
    , file_(new LibraryFile(file, this))
    , view_(new ViewState(clock_->now(), this)) {
    // Chosen once for the store's lifetime, and before the library is loaded, because peopleOf(),
    // and with it refreshViews(), goes through circle_.
    if (relay_)
        circle_ = std::make_unique<RelayCircle>(*this);
    else
        circle_ = std::make_unique<LocalCircle>(*this);
    // The view state's signals are the store's, for QML.
    const auto forward = [this](auto signal, auto mine) {
        // Connects signal to signal. The parameters are generic because the member pointers passed
        // in can differ in type from one signal to the next.
        QObject::connect(view_, signal, this, mine);
    };
    forward(&ViewState::pageChanged, &Store::pageChanged);
    forward(&ViewState::noticeChanged, &Store::noticeChanged);
    forward(&ViewState::previewGestureChanged, &Store::previewGestureChanged);
    forward(&ViewState::previewStartChanged, &Store::previewStartChanged);
    forward(&ViewState::reduceMotionChanged, &Store::reduceMotionChanged);
    forward(&ViewState::companionVisibleChanged, &Store::companionVisibleChanged);
    forward(&ViewState::friendGestureChanged, &Store::friendGestureChanged);
    forward(&ViewState::friendStartChanged, &Store::friendStartChanged);
    forward(&ViewState::friendPerformerIDChanged, &Store::friendPerformerIDChanged);
    forward(&ViewState::connectionStatusChanged, &Store::connectionStatusChanged);
    forward(&ViewState::remoteReadyChanged, &Store::remoteReadyChanged);
    forward(&ViewState::sendingChanged, &Store::sendingChanged);
    forward(&ViewState::connectingChanged, &Store::connectingChanged);
    for (const auto changed :
         {&ViewState::friendGestureChanged, &ViewState::friendPerformerIDChanged})
        forward(changed, &Store::personGestureChanged);
    // The person shown is derived from the library too, so a data change can alter whose gesture
    // it is without either view signal firing.
    QObject::connect(this, &Store::dataChanged, this, &Store::personGestureChanged);
    // The desktop shows these two as well as the library.
    forward(&ViewState::reduceMotionChanged, &Store::displayChanged);
    // displayChanged has a third source, save(), which emits it directly.
    forward(&ViewState::companionVisibleChanged, &Store::displayChanged);
    // A failed save keeps every change in memory; the next change saves the whole library again.
    QObject::connect(file_, &LibraryFile::written, this, [this](const QString& failure) {
        // The message with no reason filled in serves as a prefix to recognise a save-failure
        // notice. A later successful save then clears that notice and leaves an unrelated one
        // standing. This relies on the reason coming last in the text.
        static const QString failed = storeText(StoreText::SaveFailed, {QString()});
        if (!failure.isEmpty())
            setNotice(storeText(StoreText::SaveFailed, {failure}));
        else if (notice().startsWith(failed))
            setNotice(QString()); // the library on disk is whole again
    });

    if (std::optional<Archive> loaded = file_->load())
        changeData([&](Archive& data) { data = std::move(*loaded); });
    // From here on the library holds at least one profile. The code below depends on that:
    // profiles.first() and the indexing by activeIndex() have no element to return from an empty
    // list.
    if (data_.profiles.isEmpty()) {
        changeData(
            [](Archive& data) {
                const Profile first =
                    newProfile(storeText(StoreText::FirstProfileName), QStringLiteral("fox"));
                data.profiles = {first};
                data.active = first.id;
            },
            false);
    }
    // An active id that is unset or names no profile in the list falls back to the first one: with
    // profiles A and B and an active id of C, A becomes active.
    const bool activeExists =
        data_.active && std::any_of(data_.profiles.cbegin(), data_.profiles.cend(),
                                    [&](const Profile& p) { return p.id == *data_.active; });
    if (!activeExists)
        changeData([](Archive& data) { data.active = data.profiles.first().id; }, false);

    // The QML views exist from here on, when the library holds a profile.
    views_ = new LibraryViews(this);
    // Until now views_ was null and refreshViews() returned at once. The first fill passes true so
    // that the moments are shown as well as the profiles.
    refreshViews(true);
    save();
}

Store::~Store() {
    // The circle's tasks hold the store weakly; the file's last write is waited for here, while
    // a failure can still be told (to nobody: the notice goes with the store).
    file_->flush();
}

QString Store::defaultLibraryFile() {
    // The generic data folder does not depend on the application's name, so the subfolder is
    // spelled out here.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Tillowmere Native/library.json");
}

QString Store::file() const {
    return file_->path();
}

bool Store::localMode() const {
    return circle_->local();
}

// displayChanged goes out without regard to how the write ends; a failure is reported through
// LibraryFile::written and becomes a notice.
void Store::save() {
    file_->save(data_);
    emit displayChanged();
}

void Store::flush() {
    file_->flush();
}

void Store::setData(Archive data) {
    // A copy of data() whose moments were not touched still shares their storage: the incoming
    // list need not be looked at again (the delegate records delivered ids this way).
    const bool sameMoments = data.moments.size() == data_.moments.size() &&
                             data.moments.constData() == data_.moments.constData();
    // sameMoments has to be worked out before this move, since `data` must not be read afterwards.
    // The second argument tells changeData whether the moments may have changed.
    changeData([&](Archive& current) { current = std::move(data); }, !sameMoments);
}

// The count rises before either signal, so a handler that reads it sees the new value, and two
// sends in a row remain distinguishable.
void Store::announceSent() {
    ++sentCount_;
    emit sentCountChanged();
    emit sent();
}

void Store::announceJoined() {
    ++joinedCount_;
    emit joinedCountChanged();
    emit joined();
}

// --- derived views ----------------------------------------------------------------------------

Profile Store::me() const {
    // Never empty after construction; the fallback only keeps a broken caller from crashing.
    return data_.profiles.isEmpty() ? Profile() : data_.profiles[activeIndex(data_)];
}

QList<Profile> Store::peopleOf(const Profile& owner) const {
    return circle_->peopleOf(data_, owner);
}

QList<Profile> Store::people() const {
    return peopleOf(me());
}

// Can be empty, for instance when the active profile has no people, so callers test it before use.
std::optional<Profile> Store::person() const {
    return personAmong(people(), data_.selected);
}

QList<Moment> Store::incoming() const {
    QList<Moment> result;
    for (qsizetype i : incomingIndexes(data_, me()))
        result.append(data_.moments[i]);
    return result;
}

// `moments` says whether the moment list has to be looked at again; the profiles and people are
// passed on each time.
void Store::refreshViews(bool moments) {
    if (!views_ || data_.profiles.isEmpty())
        return; // not shown before construction has made a profile
    const qsizetype own = activeIndex(data_);
    views_->show(data_, own, peopleOf(data_.profiles[own]), moments);
}

// The view accessors do not check views_, which is set at the end of construction, so they must
// not be called before that.
ProfileObject* Store::meObject() const {
    return views_->me();
}

ProfileObject* Store::personObject() const {
    return views_->person();
}

ProfileListModel* Store::profilesModel() const {
    return views_->profiles();
}

ProfileListModel* Store::peopleModel() const {
    return views_->people();
}

MomentListModel* Store::incomingModel() const {
    return views_->incoming();
}

bool Store::ownAvatarVisible() const {
    // A library that has never stored the choice counts as showing the avatar; only a stored false
    // hides it.
    return data_.showOwnAvatar.value_or(true);
}

void Store::setOwnAvatarVisible(bool visible) {
    changeData([&](Archive& data) { data.showOwnAvatar = visible; }, false);
    save();
}

bool Store::showsDesktop(DesktopLane lane) const {
    if (!companionVisible())
        return false;
    // companionVisible() is the switch for both lanes. Past it the friend's lane is always shown,
    // and only the own lane follows the avatar setting.
    return lane == DesktopLane::friend_ ? true : ownAvatarVisible();
}

// Selecting is local state, not a profile edit: profileRevision_ stays as it is and no refresh is
// asked for.
void Store::select(const QUuid& id) {
    changeData([&](Archive& data) { data.selected = id; }, false);
    save();
}

// --- profiles ---------------------------------------------------------------------------------

Profile Store::newProfile(const QString& name, const QString& preset) {
    // Profile's defaults are the fresh ones: new id and code, no connections, "Awake".
    return Profile(name, Avatar::preset(preset, 0));
}

// The way to edit the active profile: the change, the new revision, the save and the refresh
// belong together. With no active profile, or one not in the list, the edit is dropped without a
// notice.
void Store::update(const std::function<void(Profile&)>& edit) {
    if (!data_.active)
        return;
    const auto found = std::find_if(data_.profiles.begin(), data_.profiles.end(),
                                    [&](const Profile& p) { return p.id == *data_.active; });
    if (found == data_.profiles.end())
        return;
    // A position is carried into the change instead of the iterator, because non-const access to a
    // shared Qt list can detach it and leave the iterator pointing at the old storage.
    const qsizetype index = found - data_.profiles.begin();
    changeData([&](Archive& data) { edit(data.profiles[index]); }, false);
    // Raised before requestRefresh(), so that a pass started by it already finds the edit under a
    // new revision.
    ++profileRevision_;
    save();
    requestRefresh();
}

void Store::requestRefresh() {
    circle_->requestRefresh();
}

void Store::switchProfile(const QUuid& id) {
    changeData([&](Archive& data) { data.active = id; }, false);
    // The selection and the gestures below belong to the previous profile's people and must not
    // carry over to the new one.
    changeData([](Archive& data) { data.selected.reset(); }, false);
    setPreviewGesture(Gesture::idle);
    setFriendGesture(Gesture::idle);
    setFriendPerformerID(std::nullopt);
    // The circle learns of the switch before requestRefresh() below, so the refresh is not asked
    // for while it still holds the previous profile's state.
    circle_->profileChanged();
    view_->setRemoteReady(false);
    ++profileRevision_;
    view_->setConnection(ViewState::Connection::Connecting);
    save();
    requestRefresh();
}

void Store::addProfile(const QString& name) {
    // A name of nothing but whitespace gets the default; a longer one is cut to kNameLimit.
    const QString chosen = trimmedText(name).isEmpty() ? storeText(StoreText::NewProfileName)
                                                       : graphemePrefix(name, kNameLimit);
    const Profile profile = newProfile(chosen, QStringLiteral("bunny"));
    changeData([&](Archive& data) { data.profiles.append(profile); }, false);
    // The profile is appended first, so the active id never names one that is not in the list. The
    // notice comes last, after the switch and page change.
    switchProfile(profile.id);
    setPage(Page::Studio);
    setNotice(
        storeText(localMode() ? StoreText::LocalProfileCreated : StoreText::RelayProfileCreated));
}

void Store::deleteProfile() {
    // On a relay this runs as a task, so the profile can still be in the library when the call
    // returns.
    circle_->deleteProfile();
}

void Store::removeLocalProfile(std::optional<QUuid> id) {
    // Taken as a copy, and wasActive is read now, because the removal below changes what me()
    // would answer. Without an id the active profile is meant.
    const QUuid target = id ? *id : me().id;
    const bool wasActive = data_.active == target;
    // Removes each trace of the profile in one change. With moments A to B, B to C and A to C,
    // removing B leaves only A to C. The moments change here, so the second argument is not false
    // as in the profile-only edits.
    changeData([&](Archive& data) {
        if (data.internetPeople)
            data.internetPeople->remove(uuidText(target));
        data.profiles.removeIf([&](const Profile& p) { return p.id == target; });
        data.moments.removeIf(
            [&](const Moment& m) { return m.sender == target || m.recipient == target; });
        for (Profile& profile : data.profiles)
            profile.connections.removeAll(target);
        // Removing the last profile puts a fresh one in its place, which keeps the library from
        // being empty and makes profiles.first() below valid.
        if (data.profiles.isEmpty())
            data.profiles = {
                newProfile(storeText(StoreText::FirstProfileName), QStringLiteral("fox"))};
    });
    if (wasActive) {
        changeData(
            [](Archive& data) {
                data.active = data.profiles.first().id;
                data.selected.reset();
            },
            false);
        setPage(Page::Studio);
        circle_->profileChanged();
        view_->setRemoteReady(false);
        ++profileRevision_;
    }
    save();
    requestRefresh();
}

// --- connections, moments, day states ---------------------------------------------------------

bool Store::connect(const QString& code) {
    return circle_->connect(code);
}

void Store::disconnect(const QUuid& friendID) {
    circle_->disconnect(friendID);
}

void Store::performGesture(Gesture gesture) {
    // With nobody to send to, the gesture plays on the own companion only and no moment is sent.
    // Otherwise the empty text passed to send() stands for the gesture's standard message.
    if (!person()) {
        showOwnGesture(gesture, message(gesture));
        setNotice(storeText(StoreText::PreviewOnly));
        return;
    }
    send(gesture, QString());
}

bool Store::send(Gesture gesture, const QString& text) {
    return circle_->send(gesture, text);
}

// Checks and prepares a moment without touching the library. An empty result means the matching
// notice has already been set: a missing friend is reported first, then a pause on either side.
std::optional<Store::Outgoing> Store::outgoing(Gesture gesture, const QString& text,
                                               StoreText noFriendNotice, StoreText pausedNotice) {
    const auto recipient = person();
    if (!recipient) {
        setNotice(storeText(noFriendNotice));
        return std::nullopt;
    }
    const Profile owner = me();
    if (owner.paused || recipient->paused) {
        setNotice(storeText(pausedNotice));
        return std::nullopt;
    }
    // Trimmed before the cut, so surrounding blanks do not use up kMessageLimit. Blank text
    // becomes the gesture's own message, which is subject to the same limit.
    QString body = trimmedText(text);
    if (body.isEmpty())
        body = message(gesture);
    return Outgoing{owner, *recipient, graphemePrefix(body, kMessageLimit)};
}

void Store::showOwnGesture(Gesture gesture, const QString& text) {
    // Gesture and start time are set before the event, so whoever handles it finds the preview
    // state already up to date.
    setPreviewGesture(gesture);
    setPreviewStart(clock_->now());
    const Profile owner = me();
    emit companionEvent(DesktopEvent{owner.id, owner.avatar, gesture, text, DesktopLane::own});
}

// A moment is shown only if it is addressed to the active profile, its sender is among that
// profile's connections, and the sender's profile is known. The last check is separate because a
// connection is just an id, while the event needs an avatar.
std::optional<DesktopEvent> Store::incomingEvent(const Moment& moment) const {
    const Profile owner = me();
    if (moment.recipient != owner.id || !owner.connections.contains(moment.sender))
        return std::nullopt;
    const QList<Profile> all = people();
    const auto sender = std::find_if(all.cbegin(), all.cend(),
                                     [&](const Profile& p) { return p.id == moment.sender; });
    if (sender == all.cend())
        return std::nullopt;
    const QString bubble = owner.privatePreview ? privateBubble() : moment.text;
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
            // A moment received twice is recorded once, though its gesture plays again; callers
            // that want it shown once ask delivered() first.
            if (!data.delivered->contains(moment.id))
                data.delivered->append(moment.id);
        },
        false);
    save();
    setFriendGesture(moment.gesture);
    setFriendStart(clock_->now());
    // The performer is the sender, the same profile just selected above, so the friend's gesture
    // is tied to the person now shown.
    setFriendPerformerID(event->profileID);
    emit companionEvent(*event);
}

bool Store::delivered(const QUuid& momentID) const {
    if (!data_.delivered)
        return false;
    const QList<QUuid>& ids = *data_.delivered;
    // The set is rebuilt only when the list's storage or length differs from what was indexed:
    // going from 200 ids to 201 triggers it, repeated lookups do not. The pointer is compared,
    // never read through. Replacing an id in place would go unnoticed, so ids may only be added,
    // removed or reordered.
    if (ids.constData() != deliveredIndexed_ || ids.size() != deliveredIndexedSize_) {
        deliveredIndex_ = QSet<QUuid>(ids.cbegin(), ids.cend());
        deliveredIndexed_ = ids.constData();
        deliveredIndexedSize_ = ids.size();
    }
    return deliveredIndex_.contains(momentID);
}

void Store::markDelivered(const QUuid& momentID) {
    // A known id causes neither a change nor a write.
    if (delivered(momentID))
        return;
    changeData(
        [&](Archive& data) {
            if (!data.delivered)
                data.delivered = QList<QUuid>();
            // Sorted by text, so that the file stays the same between saves.
            QList<QUuid>& ids = *data.delivered;
            ids.append(momentID);
            std::sort(ids.begin(), ids.end(),
                      [](const QUuid& a, const QUuid& b) { return a.toString() < b.toString(); });
        },
        false);
    // Written directly instead of through save(), so recording a delivery does not emit
    // displayChanged.
    file_->save(data_);
}

void Store::shareState(const QString& state, double hours) {
    const auto friendProfile = person();
    if (!friendProfile || me().paused) {
        setNotice(storeText(StoreText::ShareNeedsFriend));
        return;
    }
    const QUuid friendID = friendProfile->id;
    // Hours become seconds: 1.5 hours is 5400 seconds from the store's clock.
    const Date until = clock_->now().adding(hours * 3600.0);
    update([&](Profile& profile) {
        profile.state = state;
        profile.stateUntil = until;
        // Replaces the recipients: sharing with B after A leaves B alone. Going through update()
        // also raises the revision and asks for a refresh.
        profile.stateRecipients = {friendID};
    });
    setNotice(storeText(StoreText::Shared, {friendProfile->name}));
}

void Store::startInternet() {
    circle_->start();
}

QCoro::Task<> Store::refreshInternet() {
    // Hands back the circle's own task without awaiting it here, so the caller's await is on the
    // refresh itself.
    return circle_->refresh();
}

} // namespace tillow
