#pragma once

// A circle on the relay: the polling loop, one pass (register or sync, then upload the profile's
// latest revision), the merge of what the relay answered, and the actions as tasks. Tasks hold
// the store weakly and take their arguments by value, since they outlive the call that starts
// them; every blocking step runs on the relay's own threads.
#include "store/circle.h"

#include <QCoroTask>
#include <QThreadPool>

#include <chrono>
#include <optional>

namespace tillow {

struct InternetSnapshot;

// The threads of every store's relay and keychain steps.
QThreadPool* relayPool();

class RelayCircle final : public Circle {
public:
    explicit RelayCircle(Store& store)
        : store_(store) {}

    bool local() const override { return false; }
    QList<Profile> peopleOf(const Archive& library, const Profile& owner) const override;
    bool connect(const QString& code) override;
    void disconnect(const QUuid& friendID) override;
    bool send(Gesture gesture, const QString& text) override;
    void deleteProfile() override;
    void start() override;
    void requestRefresh() override;
    QCoro::Task<> refresh() override;
    void profileChanged() override;

    // Merges the relay's view of the active profile into the library and saves; a snapshot of
    // another profile changes nothing. `preserveDraft` keeps local edits made meanwhile;
    // `onlyWhenChanged` skips the change and the save when the library would stay as it is.
    void merge(const InternetSnapshot& snapshot, bool preserveDraft, bool onlyWhenChanged);

    // The loop's pause after a pass, by whether the client long-polls its sync.
    std::chrono::milliseconds pause() const;
    void setPauses(std::chrono::milliseconds withLongPolling, std::chrono::milliseconds without);
    bool busy() const { return busy_; }
    int uploadedRevision() const { return uploadedRevision_; }
    std::optional<QUuid> registeredProfile() const { return registeredProfile_; }

private:
    bool momentsUnchanged(const QUuid& ownID, const QList<Moment>& incoming) const;
    QCoro::Task<> loop();
    QCoro::Task<> connectTask(QString code, QUuid asking);
    QCoro::Task<> sendTask(QUuid id, QUuid sender, Profile recipient, Gesture gesture,
                           QString text);
    QCoro::Task<> disconnectTask(QUuid friendID, QUuid asking);
    QCoro::Task<> deleteTask(QUuid target);

    Store& store_;
    bool started_ = false;
    bool busy_ = false;
    std::chrono::milliseconds longPollPause_{1000};
    std::chrono::milliseconds pollPause_{3000};
    int uploadedRevision_ = -1;
    std::optional<QUuid> registeredProfile_;
    std::optional<QUuid> retryMessageID_;
    QString retryMessageSignature_;
};

} // namespace tillow
