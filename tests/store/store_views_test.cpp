// The QML views: profile objects and list models kept in step with the library, row by row.
#include "store_fixture.h"

#include "relay/internet_client.h"

#include <QAbstractItemModelTester>
#include <QLoggingCategory>
#include <QSignalSpy>

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stand in the namespace of
// QString: the Qt namespace if Qt was built with one, the global namespace if not. With it a
// failed comparison prints readable text, and the quotes make empty strings and outer spaces
// visible.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace tillow::test {
namespace {

// Fails the running test on any complaint of QAbstractItemModelTester.
class ModelChecks {
public:
    // The handler is process-wide, so the one found here is kept for the destructor to put back.
    ModelChecks() { previous_ = qInstallMessageHandler(&ModelChecks::handle); }
    ~ModelChecks() { qInstallMessageHandler(previous_); }

    // The tester checks the model at once and then after each signal. Warning mode makes it log a
    // complaint instead of aborting, and handle turns that log line into a test failure.
    void watch(QAbstractItemModel* model) {
        testers_.push_back(std::make_unique<QAbstractItemModelTester>(
            model, QAbstractItemModelTester::FailureReportingMode::Warning));
    }

private:
    // Static because Qt takes a plain function pointer. Only messages of the tester's category
    // above debug level count, and nothing is passed on to the previous handler, so other Qt
    // messages stay silent while a ModelChecks lives. A null category becomes an empty QByteArray
    // and does not match.
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (type != QtDebugMsg && QByteArray(context.category) == "qt.modeltest")
            ADD_FAILURE() << "model tester: " << text.toStdString();
    }
    QtMessageHandler previous_ = nullptr;
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers_;
};

// The row signals a model sent, as short words: "insert 0-1", "remove 2-2", "move 3>0",
// "change 1", "reset".
class RowLog : public QObject {
public:
    // Records start with this constructor, so rows loaded before it are not logged. Passing this
    // as the context ends the connections when the log is destroyed, even if the model lives on.
    explicit RowLog(QAbstractItemModel* model) {
        QObject::connect(model, &QAbstractItemModel::rowsInserted, this,
                         [this](const QModelIndex&, int a, int b) { add("insert", a, b); });
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, this,
                         [this](const QModelIndex&, int a, int b) { add("remove", a, b); });
        QObject::connect(model, &QAbstractItemModel::rowsMoved, this,
                         [this](const QModelIndex&, int from, int, const QModelIndex&, int to) {
                             // The target is in Qt's numbering from before the move: the row goes
                             // in front of the row that had that number. Moving the second of two
                             // rows to the top gives "move 1>0".
                             words.push_back(QString("move %1>%2").arg(from).arg(to));
                         });
        QObject::connect(model, &QAbstractItemModel::dataChanged, this,
                         [this](const QModelIndex& a, const QModelIndex& b) {
                             // A range is written as one word per row, so the tests do not depend
                             // on whether the model sends one signal for rows 0 to 1 or two
                             // signals for a row each.
                             for (int row = a.row(); row <= b.row(); ++row)
                                 words.push_back(QString("change %1").arg(row));
                         });
        QObject::connect(model, &QAbstractItemModel::modelReset, this,
                         [this] { words.push_back("reset"); });
    }
    // Returns the words and empties the log, so each expectation sees only what happened since the
    // last take.
    QStringList take() { return std::exchange(words, {}); }

private:
    void add(const char* what, int a, int b) {
        words.push_back(QString("%1 %2-%3").arg(what).arg(a).arg(b));
    }
    QStringList words;
};

// Reads a role for all rows as text, in row order. A bool arrives as "true" or "false", which is
// why expectViewsMatch compares the active role with these words.
QStringList column(QAbstractItemModel* model, const QByteArray& role) {
    // Roles are looked up by name, as QML does, so a renamed role fails here even if its number
    // stays the same.
    const int key = model->roleNames().key(role, -1);
    EXPECT_NE(key, -1) << "no role " << role.toStdString();
    QStringList values;
    for (int row = 0; row < model->rowCount(); ++row)
        values.append(model->data(model->index(row, 0), key).toString());
    return values;
}

QStringList idsOf(const QList<Profile>& profiles) {
    QStringList ids;
    for (const Profile& p : profiles)
        ids.append(uuidText(p.id));
    return ids;
}

QStringList idsOf(const QList<Moment>& moments) {
    QStringList ids;
    for (const Moment& m : moments)
        ids.append(uuidText(m.id));
    return ids;
}

class ViewsTest : public StoreTest {
protected:
    // A member of the derived fixture is destroyed before the members of StoreTest, so the testers
    // let go of the models before anything StoreTest holds goes away.
    ModelChecks checks;

    Store& openWatched(const std::optional<Archive>& library = std::nullopt,
                       std::optional<QUrl> serviceURL = std::nullopt) {
        // The testers can only be attached once the store and its models exist, so the first load
        // is checked as a finished state and later changes signal by signal.
        Store& s = open(library, serviceURL);
        checks.watch(s.profilesModel());
        checks.watch(s.peopleModel());
        checks.watch(s.incomingModel());
        return s;
    }

    // The lists and objects show exactly what the C++ views compute.
    void expectViewsMatch(const Store& s) {
        EXPECT_EQ(column(s.profilesModel(), "id"), idsOf(s.data().profiles));
        // Only the number of names is compared here; column itself reports a missing role.
        EXPECT_EQ(column(s.profilesModel(), "name").size(), s.data().profiles.size());
        // Exactly the row whose id is that of me() may carry the mark, which catches a mark left
        // behind on the old row after a switch.
        QStringList active;
        for (const Profile& p : s.data().profiles)
            active.append(p.id == s.me().id ? "true" : "false");
        EXPECT_EQ(column(s.profilesModel(), "active"), active);
        EXPECT_EQ(column(s.peopleModel(), "id"), idsOf(s.people()));
        QStringList names;
        for (const Profile& p : s.people())
            names.append(p.name);
        EXPECT_EQ(column(s.peopleModel(), "name"), names);
        EXPECT_EQ(column(s.incomingModel(), "id"), idsOf(s.incoming()));
        QStringList senders;
        // One copy is taken so that cbegin, cend and the iterator found all belong to the same
        // list. people() may build a new list on each call, and iterators of two lists must not be
        // compared.
        const QList<Profile> people = s.people();
        for (const Moment& m : s.incoming()) {
            const auto known = std::find_if(people.cbegin(), people.cend(),
                                            [&](const Profile& p) { return p.id == m.sender; });
            // A moment from someone who is not among the people is still listed, with an empty
            // sender name.
            senders.append(known == people.cend() ? QString() : known->name);
        }
        EXPECT_EQ(column(s.incomingModel(), "senderName"), senders);
        EXPECT_EQ(s.meObject()->profile(), s.me());
        EXPECT_EQ(s.personObject()->profile(), s.person());
        // Read through property(), because QML sees the row count as a property and not through
        // rowCount().
        EXPECT_EQ(s.profilesModel()->property("count").toInt(), s.data().profiles.size());
        EXPECT_EQ(s.incomingModel()->property("count").toInt(), s.incoming().size());
    }
};

// Follows one library through adding, switching, removing and deleting. The logs are drained after
// each step, so a signal too many fails at the step that sent it.
TEST_F(ViewsTest, ProfilesFollowAddSwitchAndDeleteByRows) {
    Store& s = openWatched();
    RowLog profiles(s.profilesModel());
    RowLog people(s.peopleModel());
    expectViewsMatch(s);

    s.addProfile("Bo");
    // The new row comes in, then the switch moves the active mark from the first row to it.
    EXPECT_EQ(profiles.take(), (QStringList{"insert 1-1", "change 0", "change 1"}));
    EXPECT_EQ(people.take(), QStringList{"reset"}); // another owner's list
    EXPECT_EQ(s.meObject()->name(), "Bo");
    expectViewsMatch(s);

    // Switching back moves only the mark: row 1 loses it and row 0 gains it, and no row is
    // inserted or removed.
    s.switchProfile(s.data().profiles.first().id);
    EXPECT_EQ(profiles.take(), (QStringList{"change 0", "change 1"}));
    EXPECT_EQ(people.take(), QStringList{"reset"});
    expectViewsMatch(s);

    // The profile removed is not the active one, so the mark stays on row 0 and one removal is the
    // only signal.
    StoreProbe(s).removeLocalProfile(s.data().profiles[1].id);
    EXPECT_EQ(profiles.take(), QStringList{"remove 1-1"});
    expectViewsMatch(s);

    s.deleteProfile(); // the last one: a fresh "You" takes the row
    EXPECT_EQ(s.data().profiles.size(), 1);
    expectViewsMatch(s);
}

// In local mode the people and the incoming moments change with connections, sends and edits.
TEST_F(ViewsTest, LocalConnectionsAndMomentsByRows) {
    Profile a = makeProfile("Ada");
    Profile b = makeProfile("Bo");
    Profile c = makeProfile("Cy");
    b.connections = {a.id};
    a.connections = {b.id};
    Archive library;
    library.profiles = {a, b, c};
    // The sender comes first and the recipient second. With Ada active only "old" is incoming; "to
    // Bo" is her own and must not show up in the list.
    library.moments = {makeMoment(b, a, 10, "old"), makeMoment(a, b, 11, "to Bo")};
    library.active = a.id;
    Store& s = openWatched(library);
    RowLog people(s.peopleModel());
    RowLog incoming(s.incomingModel());
    // Watches whether the friend shown becomes valid or invalid. Ada has Bo from the start, so
    // connecting a second friend must not fire it.
    QSignalSpy personValid(s.personObject(), &ProfileObject::validChanged);
    expectViewsMatch(s);
    EXPECT_EQ(column(s.incomingModel(), "text"), QStringList{"old"});

    // Cy joins after Bo as row 1. No moment from Cy exists yet, so the incoming list has nothing
    // to report.
    ASSERT_TRUE(s.connect(c.code));
    EXPECT_EQ(people.take(), QStringList{"insert 1-1"});
    EXPECT_TRUE(incoming.take().isEmpty());
    EXPECT_EQ(personValid.count(), 0); // Bo was already the friend shown
    expectViewsMatch(s);

    // A moment from Cy, sent while Cy is active, reaches Ada's list when she is back.
    s.switchProfile(c.id);
    ASSERT_TRUE(s.send(Gesture::hug, "from Cy"));
    s.switchProfile(a.id);
    // One reset for the switch to Cy and one for the switch back. The send in between adds no row,
    // because for Cy the moment is an outgoing one.
    EXPECT_EQ(incoming.take(), (QStringList{"reset", "reset"}));
    people.take();
    expectViewsMatch(s);
    // Newest first: the moment just sent stands above "old", whose time is 10.
    EXPECT_EQ(column(s.incomingModel(), "text"), (QStringList{"from Cy", "old"}));
    EXPECT_EQ(column(s.incomingModel(), "gesture"), (QStringList{"hug", "wave"}));

    // Parting from Cy also takes the moments from Cy out of the list. "from Cy" was row 0, so that
    // row goes and "old" stays.
    s.disconnect(c.id);
    EXPECT_EQ(people.take(), QStringList{"remove 1-1"});
    EXPECT_EQ(incoming.take(), QStringList{"remove 0-0"});
    expectViewsMatch(s);

    // Edits that leave the lists alone send no row signals.
    s.select(b.id);
    s.setOwnAvatarVisible(false);
    // Ada's own name stands in neither of the two logged lists, so renaming her must leave both of
    // them silent.
    s.setName("Ada Lovelace");
    EXPECT_TRUE(people.take().isEmpty());
    EXPECT_TRUE(incoming.take().isEmpty());
    expectViewsMatch(s);
}

// Relay snapshots replace the people and the moments wholesale; the lists still change only
// where the rows differ.
TEST_F(ViewsTest, MergesChangeOnlyTheRowsThatDiffer) {
    const Profile r1 = makeProfile("R1");
    const Profile r2 = makeProfile("R2");
    const Profile r3 = makeProfile("R3");
    // A service URL puts the store in relay mode. The snapshots are handed in through StoreProbe,
    // so the test needs no answer from a server.
    Store& s = openWatched(std::nullopt, QUrl("http://127.0.0.1:9/relay"));
    const Profile own = s.me();
    RowLog people(s.peopleModel());
    RowLog incoming(s.incomingModel());
    const Moment m1 = makeMoment(r1, own, 10, "one");
    const Moment m2 = makeMoment(r2, own, 20, "two");
    const Moment m3 = makeMoment(r1, own, 30, "three");
    Profile r1Renamed = r1;
    r1Renamed.name = "R1 renamed";
    Profile connected = own;
    // The connections stay the same through all steps; only the people and moments of the snapshot
    // vary, so each signal comes from those two lists.
    connected.connections = {r1.id, r2.id, r3.id};

    // Each step starts from the rows the step before left, so their order matters. After "a new
    // moment" the incoming rows are m3, m2, m1 by time. R1 sent m3 and m1, so the renaming changes
    // rows 0 and 2. Without R2, m2 leaves row 1. In "reordered" the moments arrive the other way
    // round, but the list sorts by time and stays silent.
    const struct {
        const char* step;
        QList<Profile> people;
        QList<Moment> moments;
        QStringList peopleRows;
        QStringList incomingRows;
    } steps[] = {
        {"first snapshot", {r1, r2}, {m1, m2}, {"insert 0-1"}, {"insert 0-1"}},
        {"a new moment", {r1, r2}, {m1, m2, m3}, {}, {"insert 0-0"}},
        {"the same again", {r1, r2}, {m1, m2, m3}, {}, {}},
        {"a sender renamed", {r1Renamed, r2}, {m1, m2, m3}, {"change 0"}, {"change 0", "change 2"}},
        {"a friend gone", {r1Renamed}, {m1, m3}, {"remove 1-1"}, {"remove 1-1"}},
        {"a friend before", {r3, r1Renamed}, {m1, m3}, {"insert 0-0"}, {}},
        {"reordered", {r1Renamed, r3}, {m3, m1}, {"move 1>0"}, {}},
        {"nobody", {}, {}, {"remove 0-1"}, {"remove 0-1"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        StoreProbe(s).applyInternet(InternetSnapshot(connected, step.people, step.moments));
        EXPECT_EQ(people.take(), step.peopleRows);
        EXPECT_EQ(incoming.take(), step.incomingRows);
        expectViewsMatch(s);
    }
}

// The delegate replaces the library with an edited copy of it.
TEST_F(ViewsTest, ReplacedLibrariesAreFollowedByRows) {
    Profile a = makeProfile("Ada");
    Profile b = makeProfile("Bo");
    a.connections = {b.id};
    b.connections = {a.id};
    Archive library;
    library.profiles = {a, b};
    library.moments = {makeMoment(b, a, 10, "old")};
    library.active = a.id;
    Store& s = openWatched(library);
    RowLog incoming(s.incomingModel());

    Archive copy = s.data();
    // Which moments have been delivered is not part of a row, so replacing the library with only
    // this changed sends nothing.
    copy.delivered = QList<QUuid>{copy.moments.first().id};
    s.setData(copy);
    EXPECT_TRUE(incoming.take().isEmpty());

    copy.moments.append(makeMoment(b, a, 20, "new"));
    copy.moments.first().text = "old, edited";
    s.setData(copy);
    // The insertion is announced first, and the change uses the numbering after it: "old" was row
    // 0 and is row 1 once "new" stands above it.
    EXPECT_EQ(incoming.take(), (QStringList{"insert 0-0", "change 1"}));
    expectViewsMatch(s);
    EXPECT_EQ(column(s.incomingModel(), "text"), (QStringList{"new", "old, edited"}));
}

TEST_F(ViewsTest, ProfileObjectsAnnounceOnlyWhatChanged) {
    Store& s = openWatched();
    // The pointer is fetched once and used past the switch to Bo. The object stays and takes on
    // the other profile, so QML bindings to it keep working.
    ProfileObject* me = s.meObject();
    QSignalSpy name(me, &ProfileObject::nameChanged);
    QSignalSpy look(me, &ProfileObject::avatarChanged);
    QSignalSpy paused(me, &ProfileObject::pausedChanged);
    QSignalSpy id(me, &ProfileObject::idChanged);

    s.setName("Renamed");
    // An id that belongs to nobody is selected here, and the object for the active profile must
    // not announce anything for it.
    s.select(newUuid());
    EXPECT_EQ(name.count(), 1);
    EXPECT_EQ(look.count(), 0);
    EXPECT_EQ(id.count(), 0);

    s.setStyle(2);
    EXPECT_EQ(look.count(), 1);
    EXPECT_EQ(me->style(), 2);
    EXPECT_EQ(me->avatar().value<Avatar>().style, 2);
    EXPECT_EQ(paused.count(), 0);

    // The earlier rename already counted once, so the new name brings the count to two, while the
    // id changes for the first time.
    s.addProfile("Bo"); // another profile shown: its id, name and look
    EXPECT_EQ(id.count(), 1);
    EXPECT_EQ(name.count(), 2);
    EXPECT_EQ(me->property("name").toString(), "Bo");
    EXPECT_EQ(me->property("id").toString(), uuidText(s.me().id));
    EXPECT_EQ(me->property("state").toString(), "Awake");
    EXPECT_DOUBLE_EQ(me->property("stateUntil").toDouble(), Date::distantPast().sinceReference);
    EXPECT_TRUE(me->property("valid").toBool());
    // A new profile has no friend. The object for the friend still exists then, but says it is not
    // valid and has an empty name, so QML never meets a null.
    EXPECT_FALSE(s.personObject()->valid());
    EXPECT_TRUE(s.personObject()->name().isEmpty());
}

// The operations QML calls, by name and with text arguments, as QML calls them.
TEST_F(ViewsTest, InvokableOperationsEditTheActiveProfile) {
    Store& s = openWatched();
    // The argument types are deduced, and Qt matches them by name with the method's signature.
    // Text therefore has to be passed as a QString: a bare literal would be deduced as const char*
    // and find no method. The arguments are copies that live until the call returns.
    const auto call = [&](const char* method, auto... args) {
        EXPECT_TRUE(QMetaObject::invokeMethod(
            &s, method, QGenericArgument(QMetaType::fromType<decltype(args)>().name(), &args)...))
            << method;
    };
    const QString forty = QString(40, QChar('n'));
    // Names are cut to 32 characters, so 40 letters leave the first 32.
    call("setName", forty);
    EXPECT_EQ(s.me().name, forty.left(32));
    call("setName", QString("  spaced  "));
    EXPECT_EQ(s.me().name, "  spaced  "); // untrimmed

    call("setStyle", 2);
    call("pickCharacter", QString("bunny"));
    EXPECT_EQ(s.me().avatar, Avatar::preset("bunny", 2)); // the style stays
    call("setTrait", QString("eyewear"), QString("round"));
    EXPECT_EQ(s.me().avatar.traits.value("eyewear"), "round");
    call("setPrivatePreview", true);
    call("setPaused", true);
    EXPECT_TRUE(s.me().privatePreview);
    EXPECT_TRUE(s.me().paused);
    // Two names, a style, a character, a trait, the private preview and the pause make seven.
    EXPECT_EQ(saves, 7); // one save per edit
    EXPECT_EQ(StoreProbe(s).profileRevision(), 7);
    EXPECT_EQ(onDisk().profiles, s.data().profiles);

    // Ids that do not parse and gestures that name none do nothing.
    saves = 0;
    call("select", QString("not an id"));
    // QUuid itself would read an id in braces, but the store's text form has none.
    call("switchProfile", QString("{") + uuidText(s.me().id) + "}");
    call("disconnectFriend", QString("nope"));
    call("performGesture", QString("Wave"));
    call("receive", QString("nope"));
    // Starts as true, so the false below can only come from the call.
    bool sent = true;
    EXPECT_TRUE(QMetaObject::invokeMethod(&s, "send", Q_RETURN_ARG(bool, sent),
                                          Q_ARG(QString, "dance"), Q_ARG(QString, "hi")));
    EXPECT_FALSE(sent);
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(StoreProbe(s).profileRevision(), 7);

    // Lower case is accepted for an id, and the active profile may select itself.
    call("select", uuidText(s.me().id).toLower());
    EXPECT_EQ(s.data().selected, s.me().id);

    s.setPreviewGesture(Gesture::hug);
    call("resetPreview");
    EXPECT_EQ(s.previewGesture(), Gesture::idle);
    // At most the current time and not equal to it, since the clock may move on between the reset
    // and this check.
    EXPECT_LE(s.previewStart().sinceReference, s.now());
    // What the desktop shows besides the library: one displayChanged per real change.
    saves = 0;
    s.setProperty("reduceMotion", true);
    s.setProperty("reduceMotion", true);
    s.setProperty("companionVisible", false);
    // The repeated reduceMotion changes nothing, so three assignments count twice.
    EXPECT_EQ(saves, 2);
}

TEST_F(ViewsTest, ReceiveByIdReplaysTheMoment) {
    Profile a = makeProfile("Ada");
    Profile b = makeProfile("Bo");
    a.connections = {b.id};
    b.connections = {a.id};
    const Moment moment = makeMoment(b, a, 10, "hello");
    Archive library;
    library.profiles = {a, b};
    library.moments = {moment};
    library.active = a.id;
    Store& s = openWatched(library);
    // The id makes the same trip as in QML: out of the list as text and back into receive.
    // value(0) gives an empty string for an empty list, so the next line fails cleanly instead of
    // reading past the end.
    const QString id = column(s.incomingModel(), "id").value(0);
    ASSERT_EQ(id, uuidText(moment.id));
    ASSERT_TRUE(QMetaObject::invokeMethod(&s, "receive", Q_ARG(QString, id)));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events.front().text, "hello");
    EXPECT_EQ(s.data().delivered, QList<QUuid>{moment.id});
    EXPECT_EQ(s.friendPerformerID(), b.id);
}

// Playing an incoming moment is recorded once, in a sorted list, and saved; the desktop shows
// the same, so it is not told to look again.
TEST_F(ViewsTest, MarkingAMomentDeliveredSavesWithoutADisplayChange) {
    Store& s = open();
    const QList<QUuid> ids = {newUuid(), newUuid(), newUuid()};
    saves = 0;
    // Four calls with three different ids; the repeated one must not add a second entry. None of
    // these ids belongs to a moment in the library, and they are recorded all the same.
    for (const QUuid& id : ids + QList<QUuid>{ids[1]})
        s.markDelivered(id);
    // The counter stays at zero although onDisk() below finds the ids, so it does not count writes
    // of this kind.
    EXPECT_EQ(saves, 0);
    QList<QUuid> sorted = ids;
    // The recorded order is that of the ids as text, so the expected list is sorted by toString
    // and not by QUuid's own comparison.
    std::sort(sorted.begin(), sorted.end(),
              [](const QUuid& a, const QUuid& b) { return a.toString() < b.toString(); });
    EXPECT_EQ(s.data().delivered, sorted);
    EXPECT_TRUE(s.delivered(ids[2]));
    EXPECT_FALSE(s.delivered(newUuid()));
    EXPECT_EQ(onDisk().delivered, sorted);
}

} // namespace
} // namespace tillow::test
