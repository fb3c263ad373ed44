// The Studio page driven through the real QML: character cards and filters, the trait panel,
// the name field and the gesture preview, over a real store.
#include "studio_fixture.h"

#include "model/catalogue.h"
#include "model/json.h"
#include "model/text.h"

#include <QClipboard>
#include <QSignalSpy>

#include <algorithm>
#include <functional>
#include <ostream>

namespace tillow {
// Lives in the namespace of Avatar because GoogleTest finds PrintTo by argument-dependent lookup.
// A failed comparison of two avatars then prints the character, the style and the traits as
// key=value pairs instead of raw bytes.
static void PrintTo(const Avatar& a, std::ostream* os) {
    *os << a.character.toStdString() << " style " << a.style;
    for (auto it = a.traits.begin(); it != a.traits.end(); ++it)
        *os << " " << it.key().toStdString() << "=" << it.value().toStdString();
}
} // namespace tillow

namespace tillow::test {
namespace {

using namespace std::chrono_literals;

// Both the ids that shownCards() and checkedCards() look for and the order they must appear in on
// screen. A card whose id is not listed here goes unnoticed by those helpers, so a new character
// has to be added.
const QStringList kAllCards{"human-0", "human-1", "human-2", "human-3", "human-4", "human-5",
                            "fox",     "cat",     "dragon",  "bunny",   "panda",   "penguin"};

// Helpers that read the page through object names made of a prefix and a key, such as
// "characterCard_" + "fox". A test opens a store, calls show(), acts through click() or choose(),
// and then compares what the items show with what the store holds.
class StudioPageTest : public StudioTest {
protected:
    // Scrolls every scroll area around `target` so that it shows, as the user would.
    void reveal(QQuickItem* target) {
        // Goes from the target outwards, so with nested scroll areas the inner one moves first and
        // the outer one then measures the target at its new place. A null target skips the loop.
        for (QQuickItem* p = target ? target->parentItem() : nullptr; p; p = p->parentItem()) {
            if (!p->inherits("QQuickFlickable"))
                continue;
            // Measured against the content item, the target's top is in the same coordinates as
            // contentY and does not change as the area scrolls.
            auto* content = p->property("contentItem").value<QQuickItem*>();
            const qreal top = target->mapToItem(content, QPointF(0, 0)).y();
            // The furthest the target's top may lie below the top of the view with its bottom
            // still showing. With a view 600 tall, a target 50 tall at 900 and contentY 0, room is
            // 550; 900 exceeds it, so contentY becomes 350 and the target ends at 950, the lower
            // edge of the view. A target already in view leaves contentY as it is.
            const qreal room = p->height() - target->height();
            qreal y = p->property("contentY").toReal();
            if (top < y)
                y = top;
            else if (top - y > room)
                y = top - room;
            p->setProperty("contentY", y);
        }
        // Lays the page out at the new scroll position, so that positions taken afterwards, as in
        // centreOf(), are current.
        settle();
    }
    // Hides the fixture's click(), which is not virtual, so tests of this class scroll first. A
    // mouse event goes to a point in the window, and an item scrolled out of view would not be
    // under it. A null target passes through reveal() and fails in the fixture's click().
    void click(QQuickItem* target) {
        reveal(target);
        StudioTest::click(target);
    }
    // Items named `prefix` + key that are shown, in reading order (rows, then columns).
    QStringList shownKeys(const QString& prefix, const QStringList& keys) const {
        QList<std::pair<QPointF, QString>> found;
        for (const QString& key : keys) {
            // Uses find() and not item(), because a missing item is an ordinary answer here: it
            // counts as not shown and must not fail the test.
            QQuickItem* it = find(prefix + key);
            if (shown(it))
                found.append({it->mapToScene(QPointF(0, 0)), key});
        }
        // Items share a row only when their y is exactly equal. Positions (150, 0), (0, 170) and
        // (0, 0) sort to (0, 0), (150, 0), (0, 170).
        std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
            return a.first.y() != b.first.y() ? a.first.y() < b.first.y()
                                              : a.first.x() < b.first.x();
        });
        QStringList result;
        for (const auto& f : found)
            result.append(f.second);
        return result;
    }
    QStringList shownCards() const { return shownKeys("characterCard_", kAllCards); }
    // The trait list only supplies the names to look for; the order of the result comes from the
    // positions on screen, so comparing it with the list tests the layout.
    QStringList shownTraits() const {
        QStringList keys;
        for (const TraitSpec& spec : traitSpecs())
            keys.append(spec.key);
        return shownKeys("traitCell_", keys);
    }
    // Returns card ids without the prefix, so the result compares directly with ids such as "cat".
    // It is empty when no mark is visible, also when the marked card is filtered out.
    QStringList checkedCards() const { return shownKeys("cardCheck_", kAllCards); }

    QString textOf(const QString& name) const {
        QQuickItem* it = item(name);
        return it ? it->property("text").toString() : QString();
    }
    // The active profile's name as saved.
    QString onDiskName() const {
        // Flushed first, so that an edit whose save is still waiting is in the file when it is
        // read.
        store->flush();
        const auto library = decodeLibrary(readBytes(path));
        // An empty name is a valid stored value, so failures return a text in angle brackets that
        // no test expects and that tells in the message what was absent.
        if (!library || !library->active)
            return QStringLiteral("<no library>");
        for (const Profile& p : library->profiles)
            if (p.id == *library->active)
                return p.name;
        return QStringLiteral("<no active profile>");
    }
    // A missing item is recorded as a failure by item(), and the default avatar lets the rest of
    // the test run on.
    Avatar avatarOf(const QString& name) const {
        QQuickItem* it = item(name);
        return it ? qvariant_cast<Avatar>(it->property("avatar")) : Avatar();
    }

    // Opens the trait's pop-up and picks the option labelled `label`: a button shown in a
    // pop-up.
    void choose(const QString& key, const QString& label) {
        QQuickItem* field = item("traitChoice_" + key);
        ASSERT_TRUE(field);
        click(field);
        QQuickItem* option = nullptr;
        // Once inside a pop-up item, inPopup stays true for the whole subtree. The restriction
        // matters because the same label can also stand on a button of the page, such as the field
        // showing the current choice. The walk does not stop at a match, so the last one in tree
        // order is taken.
        std::function<void(QQuickItem*, bool)> walk = [&](QQuickItem* at, bool inPopup) {
            inPopup = inPopup || at->inherits("QQuickPopupItem");
            if (inPopup && at->isVisible() && at->inherits("QQuickAbstractButton") &&
                at->property("text").toString() == label)
                option = at;
            for (QQuickItem* child : at->childItems())
                walk(child, inPopup);
        };
        walk(window->contentItem(), false);
        ASSERT_TRUE(option) << "no option " << label.toStdString() << " for " << key.toStdString();
        // The fixture's click, without reveal(): the option is pressed where the open pop-up shows
        // it, and no scroll area is moved.
        StudioTest::click(option);
    }

    // A library whose active profile wears `avatar`.
    static Archive wearing(const Avatar& avatar, const QStringList& others = {}) {
        // Robin comes first and is therefore the active profile; the others follow from index 1,
        // which tests use to reach them through profiles[1] and profiles[2].
        Archive library = libraryOf(QStringList{"Robin"} + others);
        library.profiles.first().avatar = avatar;
        return library;
    }
    // Connects every profile of `library` with the first one, which selects the second.
    static Archive connected(Archive library) {
        // The reference stays valid through the loop because profiles are only changed in place,
        // not added or removed.
        Profile& owner = library.profiles.first();
        for (qsizetype i = 1; i < library.profiles.size(); ++i) {
            owner.connections.append(library.profiles[i].id);
            library.profiles[i].connections.append(owner.id);
        }
        // With a single profile there is nobody to select, and the selection stays as it came in.
        if (library.profiles.size() > 1)
            library.selected = library.profiles[1].id;
        return library;
    }
};

// --- character cards --------------------------------------------------------------------------

TEST_F(StudioPageTest, EachFilterListsItsCardsInCatalogueOrder) {
    openStore(wearing(Avatar::preset("cat")));
    show();
    // Flushed before the bytes are taken, so that a save left over from opening is not mistaken
    // for one caused by filtering.
    store->flush();
    const QByteArray before = readBytes(path);
    const int savesBefore = displayChanges;

    // "All" comes last on purpose: the checks after the loop look up every card and need them all
    // listed again. An empty list of names means that the names are not compared for that filter.
    const struct {
        QString filter;
        QStringList cards;
        QStringList names;
    } cases[] = {
        {"People",
         {"human-0", "human-1", "human-2", "human-3", "human-4", "human-5"},
         {"Curly daydreamer", "Coffee companion", "Happy wanderer", "Moonlight dreamer",
          "Gentle storyteller", "Sunny sidekick"}},
        {"Animals",
         {"fox", "cat", "bunny", "panda", "penguin"},
         {"Little fox", "Cozy cat", "Mochi bunny", "Boba panda", "Pip penguin"}},
        {"Fantasy", {"dragon"}, {"Pocket dragon"}},
        {"All", kAllCards, {}},
    };
    EXPECT_EQ(shownCards(), kAllCards);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter.toStdString());
        click(item("filterChip_" + c.filter));
        EXPECT_EQ(root()->property("filter").toString(), c.filter);
        EXPECT_EQ(shownCards(), c.cards);
        if (!c.names.isEmpty()) {
            QStringList names;
            for (const QString& id : shownCards())
                names.append(textOf("characterCard_" + id));
            EXPECT_EQ(names, c.names);
        }
        // Checks all four chips after each click, so the old chip must lose its selection as the
        // new one gains it.
        for (const QString f : {"All", "People", "Animals", "Fantasy"})
            EXPECT_EQ(item("filterChip_" + f)->property("selected").toBool(), f == c.filter);
        // The count is that of the whole catalogue and stays at 12 even when "Fantasy" shows a
        // single card.
        EXPECT_EQ(textOf("studioFriendCount"), "12 friends");
    }
    // Three columns of equal width; every picture 137 tall.
    QList<qreal> columns;
    for (const QString& id : kAllCards) {
        QQuickItem* card = item("characterCard_" + id);
        // Collects the distinct left edges. Cards of one column must share exactly the same x, or
        // a column would be counted twice.
        if (!columns.contains(card->x()))
            columns.append(card->x());
        EXPECT_NEAR(card->width(), item("characterCard_human-0")->width(), 1);
        EXPECT_EQ(item("cardCanvas_" + id)->height(), 137);
    }
    EXPECT_EQ(columns.size(), 3);
    // Filtering is no edit.
    EXPECT_EQ(displayChanges, savesBefore);
    // An edit made by a filter click would reach the file here at the latest, and the comparison
    // of bytes would show it.
    store->flush();
    EXPECT_EQ(readBytes(path), before);
}

TEST_F(StudioPageTest, SelectionMarkFollowsTheStoredCharacterOnly) {
    openStore(wearing(Avatar::preset("cat")));
    show();
    EXPECT_EQ(checkedCards(), QStringList{"cat"});
    store->flush();
    const QByteArray before = readBytes(path);

    // The cat has no card among the people, so its mark disappears with the card while the stored
    // avatar stays untouched; going back to the animals brings the mark back without a new pick.
    click(item("filterChip_People"));
    EXPECT_TRUE(checkedCards().isEmpty());
    click(item("filterChip_Fantasy"));
    EXPECT_TRUE(checkedCards().isEmpty());
    EXPECT_EQ(store->me().avatar, Avatar::preset("cat"));
    store->flush();
    EXPECT_EQ(readBytes(path), before);

    click(item("filterChip_Animals"));
    EXPECT_EQ(checkedCards(), QStringList{"cat"});
}

TEST_F(StudioPageTest, PickingReplacesTheAvatarByThePresetInTheCurrentStyle) {
    openStore(wearing(Avatar::preset("cat", 2)));
    show();
    EXPECT_FALSE(shown(find("studioTraitPanel")));
    // Starts a preview first, so that picking a card can be seen to put the gesture back to idle.
    click(item("gestureButton_hug"));
    ASSERT_EQ(store->previewGesture(), Gesture::hug);
    const Date started = store->previewStart();

    // A human brings the trait panel, showing the preset's values.
    int saves = displayChanges;
    // The preset is applied in style 2, the one the cat wore, and the whole replacement is
    // announced by a single displayChanged.
    click(item("characterCard_human-4"));
    EXPECT_EQ(store->me().avatar, Avatar::preset("human-4", 2));
    EXPECT_EQ(displayChanges, saves + 1);
    EXPECT_EQ(store->previewGesture(), Gesture::idle);
    EXPECT_EQ(store->previewStart(), started);
    EXPECT_TRUE(shown(item("studioTraitPanel")));
    EXPECT_EQ(checkedCards(), QStringList{"human-4"});
    for (const TraitSpec& spec : traitSpecs()) {
        if (spec.key == "hairStyle")
            continue; // hidden under the turban
        EXPECT_EQ(item("traitChoice_" + spec.key)->property("selectedLabel").toString(),
                  Avatar::preset("human-4")[spec.key])
            << spec.key.toStdString();
    }

    // Picking the selected card again undoes trait edits; the style stays.
    store->setTrait("eyewear", "Sunglasses");
    store->setTrait("skinTone", "Fair");
    // Makes sure that the two trait edits took effect; otherwise picking the card again would have
    // nothing to undo and the check would prove nothing.
    ASSERT_NE(store->me().avatar, Avatar::preset("human-4", 2));
    click(item("characterCard_human-4"));
    EXPECT_EQ(store->me().avatar, Avatar::preset("human-4", 2));
    EXPECT_EQ(item("traitChoice_skinTone")->property("selectedLabel").toString(), "Brown");

    // A creature takes the panel away.
    click(item("characterCard_dragon"));
    EXPECT_EQ(store->me().avatar, Avatar::preset("dragon", 2));
    EXPECT_FALSE(shown(find("studioTraitPanel")));
    EXPECT_EQ(textOf("previewName"), "Pocket dragon");
    EXPECT_EQ(textOf("previewNote"), "Small wings. Enormous affection.");
}

TEST_F(StudioPageTest, UnknownCharacterReadsAsLittleFoxWithoutNote) {
    Avatar odd = Avatar::preset("fox");
    // An id that the catalogue does not know. Name and mark part ways here: the name falls back to
    // the fox, but the mark compares the stored id, so not even the fox's card is checked.
    odd.character = "griffin";
    openStore(wearing(odd));
    show();
    EXPECT_EQ(textOf("previewName"), "Little fox");
    EXPECT_EQ(textOf("previewNote"), "");
    EXPECT_TRUE(checkedCards().isEmpty());
    EXPECT_FALSE(shown(find("studioTraitPanel")));
}

// --- name -------------------------------------------------------------------------------------

TEST_F(StudioPageTest, NameKeepsItsFirst32CharactersUntrimmed) {
    openStore(wearing(Avatar::preset("fox"), {"Kim"}));
    show();
    auto* field = item("studioNameField");
    ASSERT_TRUE(field);
    EXPECT_EQ(field->property("text").toString(), "Robin");

    // 40 user-perceived characters: blanks at both ends, an emoji sequence, a flag and a letter
    // with a combining accent.
    const QString family = QString::fromUtf8("\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80"
                                             "\x8D\xF0\x9F\x91\xA7");
    const QString flag = QString::fromUtf8("\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7");
    const QString accented = QStringLiteral("e\u0301");
    // Counted in user-perceived characters: two blanks, Z, o and the accented letter make 5, the
    // blank 6, the emoji sequence 7, the flag 8, and the remaining text adds 24, which gives 32.
    // The 8 characters appended below make 40.
    const QString first32 = "  Zo" + accented + " " + family + flag + " the very long nickname!";
    const QString long40 = first32 + "uvwxyz  ";
    ASSERT_EQ(graphemeCount(first32), 32);
    ASSERT_EQ(graphemeCount(long40), 40);

    click(field);
    // With everything selected, the paste replaces the old name in one edit, which is why exactly
    // one displayChanged is expected for all 40 characters.
    press(Qt::Key_A, Qt::ControlModifier);
    QGuiApplication::clipboard()->setText(long40);
    int saves = displayChanges;
    press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(store->me().name, first32);
    EXPECT_EQ(field->property("text").toString(), first32);
    EXPECT_EQ(displayChanges, saves + 1);

    // Typing past the limit keeps the stored name and what the field shows.
    press(Qt::Key_End);
    type("!");
    EXPECT_EQ(store->me().name, first32);
    EXPECT_EQ(field->property("text").toString(), first32);

    // Blanks are kept; an empty field stores the empty name.
    press(Qt::Key_A, Qt::ControlModifier);
    // Typed as five separate key events, so the number of changes is not checked here; the counter
    // is read afresh before the next step.
    type(" Sam ");
    EXPECT_EQ(store->me().name, " Sam ");
    saves = displayChanges;
    press(Qt::Key_A, Qt::ControlModifier);
    press(Qt::Key_Backspace);
    EXPECT_EQ(store->me().name, "");
    EXPECT_EQ(displayChanges, saves + 1);
    EXPECT_EQ(onDiskName(), "");

    // After all that the field still follows the active profile.
    store->switchProfile(store->data().profiles[1].id);
    settle();
    EXPECT_EQ(field->property("text").toString(), "Kim");
}

// --- trait panel ------------------------------------------------------------------------------

TEST_F(StudioPageTest, PresetsShowTheirPickersTwoPerRow) {
    QStringList all;
    for (const TraitSpec& spec : traitSpecs())
        all.append(spec.key);
    // The expected list for a preset whose headwear covers the hair: the same order with one
    // picker fewer, so the cells after it move up by one place.
    QStringList withoutHair = all;
    withoutHair.removeAll("hairStyle");
    const struct {
        QString preset;
        QStringList pickers;
    } cases[] = {{"human-0", all}, {"human-1", all},         {"human-2", all},
                 {"human-5", all}, {"human-3", withoutHair}, {"human-4", withoutHair}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preset.toStdString());
        openStore(wearing(Avatar::preset(c.preset)));
        show();
        EXPECT_EQ(shownTraits(), c.pickers);
        // Ten pickers are the eleven traits without the hair style, and only then is the note
        // shown in its place.
        EXPECT_EQ(shown(find("hairCoveredNote")), c.pickers.size() == 10);
        // Two columns: even cells on the left, odd ones on the right, rows going down.
        const QStringList order = shownTraits();
        for (qsizetype i = 0; i < order.size(); ++i) {
            QQuickItem* cell = item("traitCell_" + order[i]);
            // The remainder picks the top cell of the same column: cell 4 is compared with cell 0,
            // cell 5 with cell 1. The cell directly above is two places back.
            QQuickItem* first = item("traitCell_" + order[i % 2]);
            EXPECT_EQ(cell->x(), first->x()) << order[i].toStdString();
            if (i >= 2) {
                EXPECT_GT(cell->y(), item("traitCell_" + order[i - 2])->y());
            }
        }
        // The window goes before the store, because its root item was given a pointer to that
        // store. The next turn opens a fresh pair.
        window.reset();
        store.reset();
    }
}

TEST_F(StudioPageTest, CoveringHeadwearHidesTheHairStyleAndKeepsIt) {
    openStore(wearing(Avatar::preset("human-0")));
    show();
    ASSERT_EQ(store->me().avatar["hairStyle"], "Long curly");

    // Each step differs from the one before, so each choice is a real change and gives one
    // displayChanged. The order covers going from covered to covered, to uncovered, and back
    // again.
    const struct {
        QString headwear;
        bool covered;
    } steps[] = {
        {"Turban", true}, {"Hijab", true}, {"Cap", false}, {"Hijab", true}, {"None", false}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.headwear.toStdString());
        const int saves = displayChanges;
        choose("headwear", s.headwear);
        EXPECT_EQ(displayChanges, saves + 1);
        // Built anew from the preset with only the headwear replaced, so the comparison also
        // proves that the hair style stays stored while its picker is hidden.
        Avatar expected = Avatar::preset("human-0");
        expected.traits["headwear"] = s.headwear;
        EXPECT_EQ(store->me().avatar, expected);
        EXPECT_EQ(shown(find("traitCell_hairStyle")), !s.covered);
        EXPECT_EQ(shown(find("hairCoveredNote")), s.covered);
        EXPECT_EQ(shownTraits().size(), s.covered ? 10 : 11);
        if (s.headwear == "Turban") {
            reveal(item("hairCoveredNote"));
            screenshot("studio-traits-turban");
        }
        if (!s.covered) {
            EXPECT_EQ(item("traitChoice_hairStyle")->property("selectedLabel").toString(),
                      "Long curly");
        }
    }
}

TEST_F(StudioPageTest, MissingTraitsReadAsNoneAndChoosingAddsThem) {
    // Three different gaps: a trait that is absent, absent headwear, which reads as "None" and
    // leaves the hair uncovered, and an eye colour that is not among the options and reads like an
    // absent one.
    Avatar sparse = Avatar::preset("human-1");
    sparse.traits.remove("skinTone");
    sparse.traits.remove("headwear");
    sparse.traits["eyeColor"] = "Violet";
    openStore(wearing(sparse));
    show();
    EXPECT_EQ(item("traitChoice_skinTone")->property("selectedLabel").toString(),
              QStringLiteral("Choose\u2026"));
    EXPECT_EQ(item("traitChoice_eyeColor")->property("selectedLabel").toString(),
              QStringLiteral("Choose\u2026"));
    EXPECT_EQ(item("traitChoice_headwear")->property("selectedLabel").toString(), "None");
    EXPECT_TRUE(shown(item("traitCell_hairStyle")));

    const int saves = displayChanges;
    choose("skinTone", "Dark");
    EXPECT_EQ(displayChanges, saves + 1);
    // Derived from the sparse avatar and not from the preset: choosing a skin tone must neither
    // fill in the missing headwear nor replace the unknown eye colour.
    Avatar expected = sparse;
    expected.traits["skinTone"] = "Dark";
    EXPECT_EQ(store->me().avatar, expected);
    EXPECT_EQ(item("traitChoice_skinTone")->property("selectedLabel").toString(), "Dark");
}

// --- gesture preview --------------------------------------------------------------------------

TEST_F(StudioPageTest, SingleStageWithoutFriend) {
    openStore(wearing(Avatar::preset("fox")));
    show();
    EXPECT_TRUE(shown(item("singleStage")));
    EXPECT_FALSE(shown(find("pairStage")));
    QQuickItem* stage = item("singleStage");
    QQuickItem* canvas = item("singleStageCanvas");
    EXPECT_EQ(stage->height(), 350);
    EXPECT_EQ(canvas->width(), 325);
    EXPECT_EQ(canvas->height(), 360);
    // Overhanging the frame by 5 at the top and the bottom, centred.
    const QPointF corner = canvas->mapToItem(stage, QPointF(0, 0));
    EXPECT_EQ(corner.y(), -5);
    // When centred, the margin is the same on both sides, so twice the left one plus the canvas
    // width gives the stage width. The tolerance of 1 allows for rounding to whole pixels.
    EXPECT_NEAR(corner.x() * 2 + 325, stage->width(), 1);
    EXPECT_EQ(textOf("previewHeading"), "PREVIEW YOUR CHARACTER");
    EXPECT_EQ(textOf("previewFooter"), "Connect a friend in Circle to send these gestures.");

    // The columns: the right one exactly 340 wide with 22 outside it, the left at least 440.
    QQuickItem* right = item("studioRightColumn");
    QQuickItem* left = item("studioLeftColumn");
    QQuickItem* page = item("studioPage");
    EXPECT_EQ(right->width(), 340);
    EXPECT_EQ(page->width() - (right->x() + right->width()), 22);
    EXPECT_EQ(right->x() - (left->x() + left->width()), 1 + 22);
    EXPECT_GE(left->width(), 440);

    // Eleven buttons in order, each previewing on the own character.
    QStringList titles;
    for (Gesture g : allGestures()) {
        // Idle is a state and has no button, so the eleven titles stand for every other gesture.
        if (g == Gesture::idle)
            continue;
        QQuickItem* button = item("gestureButton_" + rawValue(g));
        titles.append(button->property("text").toString());
        EXPECT_TRUE(button->isEnabled());
        EXPECT_EQ(button->height(), 51);
        EXPECT_EQ(button->property("help").toString(), "Preview this gesture on your own screen");
    }
    EXPECT_EQ(titles.size(), 11);
    EXPECT_EQ(titles.first(), title(Gesture::wave));

    click(item("gestureButton_coffee"));
    EXPECT_EQ(store->previewGesture(), Gesture::coffee);
    EXPECT_EQ(canvas->property("gesture").toString(), "coffee");
    EXPECT_TRUE(item("gestureButton_coffee")->property("highlighted").toBool());
    EXPECT_FALSE(item("gestureButton_wave")->property("highlighted").toBool());
    // Pictured a second and a half into the gesture.
    // (The canvas counts on the wall clock, not on the store's.)
    store->setPreviewStart(Date::now().adding(-1.5));
    screenshot("studio-no-friend");

    // Return to idle: idle from the store's now on.
    clock->advance(10);
    click(item("returnToIdle"));
    EXPECT_EQ(store->previewGesture(), Gesture::idle);
    EXPECT_EQ(store->previewStart(), clock->now());
    EXPECT_FALSE(item("gestureButton_coffee")->property("highlighted").toBool());
}

TEST_F(StudioPageTest, PairOfStagesWithAFriend) {
    // The name with ß tells the two texts apart: the heading is in capitals, where ß becomes SS,
    // while the help text keeps the name as written.
    Archive library = connected(wearing(Avatar::preset("human-2"), {QStringLiteral("Straße")}));
    library.profiles[1].avatar = Avatar::preset("panda", 1);
    openStore(library);
    show();
    EXPECT_TRUE(shown(item("pairStage")));
    EXPECT_FALSE(shown(find("singleStage")));
    EXPECT_EQ(item("pairStage")->height(), 350);
    for (const QString name : {"ownStageCanvas", "friendStageCanvas"}) {
        EXPECT_EQ(item(name)->width(), 165);
        EXPECT_EQ(item(name)->height(), 295);
    }
    EXPECT_EQ(avatarOf("friendStageCanvas"), Avatar::preset("panda", 1));
    EXPECT_EQ(textOf("previewHeading"), "SEND TO STRASSE");
    // Local mode has no relay pass to wait for.
    for (Gesture g : allGestures()) {
        if (g != Gesture::idle) {
            EXPECT_TRUE(item("gestureButton_" + rawValue(g))->isEnabled())
                << rawValue(g).toStdString();
        }
    }
    EXPECT_EQ(item("gestureButton_hug")->property("help").toString(),
              QStringLiteral("Send your character\u2019s %1 to Straße\u2019s screen")
                  .arg(title(Gesture::hug)));
    EXPECT_EQ(textOf("previewFooter"),
              "Tap a gesture to send it. Your character appears on their screen.");
    screenshot("studio-friend");
}

TEST_F(StudioPageTest, FriendStagePlaysOnlyTheSelectedFriendsGesture) {
    // Ada is at index 1 and therefore the selected friend; Bo is connected but not selected.
    Archive library = connected(wearing(Avatar::preset("fox"), {"Ada", "Bo"}));
    const QUuid ada = library.profiles[1].id;
    const QUuid bo = library.profiles[2].id;
    openStore(library);
    show();
    store->setFriendGesture(Gesture::hug);

    // The gesture stays hug throughout and only the performer changes. Ada comes last, so that she
    // is still performing when Bo is selected afterwards and the stage has to fall back to idle.
    const struct {
        std::optional<QUuid> performer;
        QString shows;
    } cases[] = {{bo, "idle"}, {std::nullopt, "idle"}, {ada, "hug"}};
    for (const auto& c : cases) {
        store->setFriendPerformerID(c.performer);
        settle();
        EXPECT_EQ(item("friendStageCanvas")->property("gesture").toString(), c.shows);
    }
    store->select(bo);
    settle();
    EXPECT_EQ(item("friendStageCanvas")->property("gesture").toString(), "idle");
}

TEST_F(StudioPageTest, ArtStyleChipsRestyleEveryPicture) {
    openStore(wearing(Avatar::preset("human-5")));
    show();
    click(item("gestureButton_wave"));
    // A trait choice redraws the stage but no card; each style change redraws every card once.
    QSignalSpy cardRedrawn(item("cardCanvas_penguin"), SIGNAL(avatarChanged()));
    QSignalSpy stageRedrawn(item("singleStageCanvas"), SIGNAL(avatarChanged()));
    choose("eyewear", "Sunglasses");
    EXPECT_EQ(cardRedrawn.count(), 0);
    EXPECT_EQ(stageRedrawn.count(), 1);
    Avatar expected = Avatar::preset("human-5");
    expected.traits["eyewear"] = "Sunglasses";
    int changes = 0;
    // Counting down from 2 makes every click a change of style, which the checks for exactly one
    // change per click depend on.
    for (int style = 2; style >= 0; --style) {
        SCOPED_TRACE(style);
        const int saves = displayChanges;
        click(item("styleChip_" + QString::number(style)));
        EXPECT_EQ(cardRedrawn.count(), ++changes);
        EXPECT_EQ(displayChanges, saves + 1);
        expected.style = style;
        EXPECT_EQ(store->me().avatar, expected);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(item("styleChip_" + QString::number(i))->property("selected").toBool(),
                      i == style);
        // The cards picture the presets in the chosen style and not the user's own edits: the
        // sunglasses chosen above must not appear on the card of human-5.
        for (const QString& id : kAllCards)
            EXPECT_EQ(avatarOf("cardCanvas_" + id), Avatar::preset(id, style));
        EXPECT_EQ(avatarOf("singleStageCanvas").style, style);
        // The preview keeps playing.
        EXPECT_EQ(store->previewGesture(), Gesture::wave);
        if (style == 2)
            screenshot("studio-style-2");
    }
}

TEST_F(StudioPageTest, HumanWithTraitPanelScreenshot) {
    openStore(wearing(Avatar::preset("human-0")));
    show();
    EXPECT_TRUE(shown(item("studioTraitPanel")));
    // Scrolled down so that the panel and the name row show.
    reveal(item("studioNameField"));
    screenshot("studio-human-traits");
}

TEST_F(StudioPageTest, ReduceMotionDrawsEveryCanvasStill) {
    // Either switch alone is enough to reduce motion. The cases try both of them, and the state
    // with neither, on the single stage and on the pair.
    const struct {
        bool system;
        bool store;
        bool friendSelected;
    } cases[] = {{true, false, false},
                 {false, true, false},
                 {true, false, true},
                 {false, false, false},
                 {false, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.system << c.store << c.friendSelected);
        Archive library = wearing(Avatar::preset("cat"), {"Ada"});
        openStore(c.friendSelected ? connected(library) : library);
        store->setReduceMotion(c.store);
        // The system setting is handed to the root item when it is created, so each case needs a
        // window of its own; the store's setting can also change later, as tested below.
        show(c.system);
        click(item("gestureButton_wave"));
        const bool reduced = c.system || c.store;
        QStringList stages = c.friendSelected ? QStringList{"ownStageCanvas", "friendStageCanvas"}
                                              : QStringList{"singleStageCanvas"};
        for (const QString& name : stages) {
            EXPECT_EQ(item(name)->property("reduced").toBool(), reduced) << name.toStdString();
            EXPECT_EQ(item(name)->property("timerRunning").toBool(), !reduced)
                << name.toStdString();
        }
        // The cards are still pictures in every case, even while the stage is playing with motion
        // allowed.
        for (const QString& id : kAllCards)
            EXPECT_FALSE(item("cardCanvas_" + id)->property("timerRunning").toBool());
        // Turning it on while the stage plays stops the stage's timer at once.
        if (!reduced) {
            store->setReduceMotion(true);
            settle();
            for (const QString& name : stages)
                EXPECT_FALSE(item(name)->property("timerRunning").toBool()) << name.toStdString();
        }
        window.reset();
        store.reset();
    }
}

// Relay mode: sending needs a relay pass with the friend first.
class StudioPageRelayTest : public StudioPageTest {
protected:
    std::unique_ptr<Store> other;

    void TearDown() override {
        // The second store goes first, since it talks to the relay that the fixture's TearDown()
        // destroys.
        other.reset();
        StudioPageTest::TearDown();
    }

    // Hides the fixture's pass() and leaves out its settle(), so tests call settle() themselves
    // before looking at the page. A failed ASSERT leaves only this function, which is why callers
    // check remoteReady() afterwards.
    static void pass(Store& s) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !StoreProbe(s).refreshBusy(); }, 10000));
        auto task = s.refreshInternet();
        ASSERT_TRUE(QTest::qWaitFor([&] { return task.isReady(); }, 10000));
    }

    QList<QQuickItem*> gestureButtons() const {
        QList<QQuickItem*> list;
        for (Gesture g : allGestures())
            if (g != Gesture::idle)
                list.append(item("gestureButton_" + rawValue(g)));
        return list;
    }
    int enabledButtons() const {
        const auto list = gestureButtons();
        // item() has already reported a missing button; the null check keeps the count from
        // dereferencing it.
        return int(std::count_if(list.begin(), list.end(),
                                 [](QQuickItem* b) { return b && b->isEnabled(); }));
    }
};

TEST_F(StudioPageRelayTest, GesturesWaitForTheFirstPassWithAFriendAndForSends) {
    openStore(std::nullopt, true);
    show();
    // Without a friend the preview works before any pass.
    EXPECT_FALSE(store->remoteReady());
    EXPECT_EQ(enabledButtons(), 11);

    other = std::make_unique<Store>(dir.path() + "/other.json", urlOf(*relay));
    // The other device makes its pass before its code is used, so that the relay knows it when the
    // store connects by that code.
    pass(*other);
    ASSERT_TRUE(other->remoteReady());
    pass(*store);
    ASSERT_TRUE(store->remoteReady());
    store->connect(other->me().code);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store->connecting(); }, 10000));
    ASSERT_TRUE(store->person().has_value()) << store->notice().toStdString();
    settle();
    EXPECT_EQ(enabledButtons(), 11);

    // A send in flight: the relay holds its answer until it stops.
    ScriptedReply held;
    held.method = "POST";
    held.path = "v1/moments";
    held.status = 200;
    held.body = "{}";
    // Far longer than any wait in the test, so the send can end only through relay->stop() and the
    // disabled state can be observed without a race.
    held.delay = 10min;
    relay->script(held);
    // A bare mouse click without the settling of click(), so sending() and the buttons are checked
    // directly after the press. The reply had to be scripted before it.
    QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier,
                      centreOf(item("gestureButton_wave")));
    EXPECT_TRUE(store->sending());
    EXPECT_EQ(enabledButtons(), 0);
    relay->stop();
    // Stopping the relay ends the held request, but the store learns of it through its event loop.
    // The buttons must come back once the send is over, although the scripted answer was not
    // delivered in time.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store->sending(); }, 20000));
    EXPECT_EQ(enabledButtons(), 11);
}

TEST_F(StudioPageRelayTest, FriendBeforeTheFirstPassDisablesEveryGesture) {
    // A friend known from an earlier run, before this run's first pass.
    Archive library = wearing(Avatar::preset("fox"));
    Profile known = makeProfile("Kit");
    // Remote friends are filed under the id of the profile they belong to, as text. Together with
    // the connection and the selection below, this gives the store a person() before it has talked
    // to the relay.
    library.internetPeople =
        QMap<QString, QList<Profile>>{{uuidText(library.profiles.first().id), {known}}};
    library.profiles.first().connections.append(known.id);
    library.selected = known.id;
    openStore(library, true);
    show();
    ASSERT_TRUE(store->person().has_value());
    EXPECT_FALSE(store->remoteReady());
    EXPECT_EQ(enabledButtons(), 0);
    // A click on a disabled button must do nothing at all: neither start a send nor fall back to a
    // preview on the own character.
    click(item("gestureButton_wave"));
    EXPECT_FALSE(store->sending());
    EXPECT_EQ(store->previewGesture(), Gesture::idle);
}

} // namespace
} // namespace tillow::test
