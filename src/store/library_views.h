#pragma once

// The views derived from the library: who the active profile is, the people it is connected
// with and the moments it received, as values for C++ (free functions over an Archive) and as
// two profile objects and three list models for QML, brought up to date row by row.
#include "model/records.h"
#include "store/list_models.h"
#include "store/profile_object.h"

#include <QObject>

#include <optional>

namespace tillow {

// Position of the active profile, else 0.
qsizetype activeIndex(const Archive& library);
// The first of `people` with the selected id, else the first; absent without people.
std::optional<Profile> personAmong(const QList<Profile>& people,
                                   const std::optional<QUuid>& selected);
// Positions in `library.moments` of the owner's incoming moments (to it, from a connection),
// newest first, stable for equal dates.
QList<qsizetype> incomingIndexes(const Archive& library, const Profile& owner);

class LibraryViews : public QObject {
    Q_OBJECT
public:
    explicit LibraryViews(QObject* parent = nullptr);

    // Brings every view to `library` as `owner` (at `ownIndex`) with `people` sees it. `moments`
    // false: the moments were left alone, so the incoming list is only made again when the
    // owner, its connections or its people changed.
    void show(const Archive& library, qsizetype ownIndex, const QList<Profile>& people,
              bool moments);

    ProfileObject* me() const { return me_; }
    ProfileObject* person() const { return person_; }
    ProfileListModel* profiles() const { return profiles_; }
    ProfileListModel* people() const { return people_; }
    MomentListModel* incoming() const { return incoming_; }

private:
    static QList<IncomingRow> incomingRows(const Archive& library, const Profile& owner,
                                           const QList<Profile>& people);

    ProfileObject* me_;
    ProfileObject* person_;
    ProfileListModel* profiles_;
    ProfileListModel* people_;
    MomentListModel* incoming_;
    // The owner the people and incoming lists were last made for.
    std::optional<Profile> owner_;
};

} // namespace tillow
