#pragma once

// How the active profile reaches its friends, chosen when the store is made: other profiles of
// this library (LocalCircle, at once) or accounts on the relay (RelayCircle, as tasks). The store
// calls these for the actions whose outcome depends on that; they edit the store in return.
#include "model/gesture.h"
#include "model/records.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QUuid>

namespace tillow {

class Store;

class Circle {
public:
    virtual ~Circle() = default;

    virtual bool local() const = 0;
    // The owner's connections as this circle knows them.
    virtual QList<Profile> peopleOf(const Archive& library, const Profile& owner) const = 0;
    // True when the connection was made at once.
    virtual bool connect(const QString& code) = 0;
    virtual void disconnect(const QUuid& friendID) = 0;
    // True when the moment went at once.
    virtual bool send(Gesture gesture, const QString& text) = 0;
    virtual void deleteProfile() = 0;
    // The relay's loop, a pass soon, one pass now; nothing in a local circle.
    virtual void start() {}
    virtual void requestRefresh() {}
    virtual QCoro::Task<> refresh() { co_return; }
    // Another profile became active, or the active one went.
    virtual void profileChanged() {}
};

class LocalCircle final : public Circle {
public:
    explicit LocalCircle(Store& store)
        : store_(store) {}

    bool local() const override { return true; }
    QList<Profile> peopleOf(const Archive& library, const Profile& owner) const override;
    bool connect(const QString& code) override;
    void disconnect(const QUuid& friendID) override;
    bool send(Gesture gesture, const QString& text) override;
    void deleteProfile() override;

private:
    Store& store_;
};

} // namespace tillow
