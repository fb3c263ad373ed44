// The two fields with a length limit, the Studio page's name (32) and the Circle page's message
// (120), typed into with real key events and an input method: text beyond the limit is cut
// after every change, the caret stays after what was typed.
#include "studio_fixture.h"

#include "model/text.h"

#include <QClipboard>
#include <QInputMethodEvent>

namespace tillow::test {
namespace {

const QString kFlag = QStringLiteral("🇫🇷");
const QString kFamily = QStringLiteral("👨‍👩‍👧");

// The UTF-16 offset after the first `count` user-perceived characters.
int offsetAfter(const QString& text, int count) {
    return int(graphemePrefix(text, count).size());
}

class LimitedFieldsTest : public StudioTest {
protected:
    struct Field {
        const char* name;
        int limit;
    };
    static constexpr Field kName{"studioNameField", 32};
    static constexpr Field kMessage{"messageField", 120};

    // Two connected local profiles, the page of `field` shown and the field focused.
    QQuickItem* open(const Field& field) {
        Archive library = libraryOf({QStringLiteral("Ada"), QStringLiteral("Bea")});
        library.profiles[0].connections = {library.profiles[1].id};
        library.profiles[1].connections = {library.profiles[0].id};
        openStore(library);
        show(false, QSize(1190, 1000));
        if (field.limit == kMessage.limit)
            store->setPage(Store::Page::Circle);
        settle();
        QQuickItem* it = item(QString::fromLatin1(field.name));
        if (it) {
            click(it);
            EXPECT_TRUE(it->hasActiveFocus());
        }
        return it;
    }
    // What the field's text was written into: the stored name, or the window's message.
    QString stored(const Field& field) const {
        return field.limit == kName.limit ? store->me().name
                                          : root()->property("message").toString();
    }
    // Replaces the field's text through the clipboard, as a user pasting over everything.
    void pasteOver(const QString& text) {
        press(Qt::Key_A, Qt::ControlModifier);
        QGuiApplication::clipboard()->setText(text);
        press(Qt::Key_V, Qt::ControlModifier);
    }
    // A key click per letter, as QTest sends them to the window.
    void keys(const QString& letters) {
        for (const QChar ch : letters)
            QTest::keyClick(window.get(), ch.toLatin1());
        settle();
    }
    // One key press carrying `text`, as a keyboard layout or an emoji picker sends it.
    void keyWithText(const QString& text) {
        QKeyEvent down(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, text);
        QGuiApplication::sendEvent(window.get(), &down);
        QGuiApplication::sendEvent(window.get(), &up);
        settle();
    }
    static int caret(QQuickItem* field) { return field->property("cursorPosition").toInt(); }
    static QString textOf(QQuickItem* field) { return field->property("text").toString(); }
};

// Full fields, typed into in the middle: every key goes in and the text's end makes room.
TEST_F(LimitedFieldsTest, TypingInTheMiddleOfAFullFieldKeepsEveryKeyAndTheCaret) {
    struct Case {
        const char* what;
        QString full;  // exactly at the limit
        int at;        // the caret, in user-perceived characters
        QString typed; // one key press per entry
    };
    for (const Field& field : {kName, kMessage}) {
        const int fill = field.limit - 5;
        const QString letters = QString(fill, QLatin1Char('m'));
        const Case cases[] = {
            {"letters after the third character", "ABC" + letters + kFlag + kFamily, 3, "xyz"},
            {"after a flag and a family", kFlag + kFamily + "A" + letters + "BC", 2, "xyz"},
            {"a flag and a family typed at the start", "ABC" + letters + "DE", 0, kFlag + kFamily},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(field.name) + ": " + c.what);
            ASSERT_EQ(graphemeCount(c.full), field.limit);
            QQuickItem* input = open(field);
            ASSERT_TRUE(input);
            pasteOver(c.full);
            ASSERT_EQ(stored(field), c.full);
            input->setProperty("cursorPosition", offsetAfter(c.full, c.at));

            const int saves = displayChanges;
            const QString before = c.full.left(offsetAfter(c.full, c.at));
            if (c.typed.startsWith(kFlag)) {
                keyWithText(kFlag);
                keyWithText(kFamily);
            } else {
                keys(c.typed);
            }
            const QString expected =
                graphemePrefix(before + c.typed + c.full.mid(before.size()), field.limit);
            EXPECT_EQ(textOf(input), expected);
            EXPECT_EQ(stored(field), expected);
            EXPECT_EQ(caret(input), before.size() + c.typed.size());
            if (field.limit == kName.limit) {
                EXPECT_EQ(displayChanges, saves + graphemeCount(c.typed)) << "a save per key";
            }

            // At the end of a full field a key changes nothing and the caret stays there.
            press(Qt::Key_End);
            keys(QStringLiteral("q"));
            EXPECT_EQ(textOf(input), expected);
            EXPECT_EQ(caret(input), expected.size());
            window.reset();
            store.reset();
        }
    }
}

TEST_F(LimitedFieldsTest, APasteIsCutAndTheCaretEndsAfterWhatWasKept) {
    for (const Field& field : {kName, kMessage}) {
        SCOPED_TRACE(field.name);
        QQuickItem* input = open(field);
        ASSERT_TRUE(input);
        pasteOver("AB");
        press(Qt::Key_Home);
        press(Qt::Key_Right);
        // Pasted between "A" and "B": more than fits, so the tail and the pasted text's end go.
        const QString pasted = QString(field.limit, QLatin1Char('p')) + kFamily;
        QGuiApplication::clipboard()->setText(pasted);
        press(Qt::Key_V, Qt::ControlModifier);
        const QString expected = graphemePrefix("A" + pasted + "B", field.limit);
        EXPECT_EQ(textOf(input), expected);
        EXPECT_EQ(stored(field), expected);
        EXPECT_EQ(caret(input), expected.size());
        window.reset();
        store.reset();
    }
}

// A name longer than the limit, written by another copy of the program or an older one, is
// shown as stored; the first key typed into it stores the first 32 characters of the new text.
TEST_F(LimitedFieldsTest, ALongerStoredNameIsShownWholeUntilEdited) {
    const QString long40 =
        QStringLiteral("Wilhelmina Josephine Featherstonehaugh") + kFlag + kFamily;
    Archive library = libraryOf({long40});
    openStore(library);
    show(false, QSize(1190, 1000));
    QQuickItem* input = item("studioNameField");
    ASSERT_TRUE(input);
    EXPECT_EQ(textOf(input), long40);
    EXPECT_EQ(store->me().name, long40);
    screenshot(QStringLiteral("name-field-unfocused"));
    click(input);
    ASSERT_TRUE(input->hasActiveFocus());
    press(Qt::Key_Home);
    keys(QStringLiteral("x"));
    EXPECT_EQ(store->me().name, graphemePrefix("x" + long40, 32));
    EXPECT_EQ(textOf(input), store->me().name);
    EXPECT_EQ(caret(input), 1);
}

// An input method composes in the field's pre-edit area; what it commits is cut like a key.
TEST_F(LimitedFieldsTest, APreeditIsNotCutWhileComposingAndItsCommitIsCutLikeAKey) {
    for (const Field& field : {kName, kMessage}) {
        SCOPED_TRACE(field.name);
        QQuickItem* input = open(field);
        ASSERT_TRUE(input);
        const QString full = "ABC" + QString(field.limit - 3, QLatin1Char('m'));
        pasteOver(full);
        input->setProperty("cursorPosition", 3);

        auto send = [&](const QString& preedit, const QString& commit) {
            QInputMethodEvent event(preedit, {});
            event.setCommitString(commit);
            QGuiApplication::sendEvent(input, &event);
            settle();
        };
        send(QStringLiteral("ka"), {});
        EXPECT_EQ(input->property("preeditText").toString(), QStringLiteral("ka"));
        EXPECT_EQ(textOf(input), full) << "nothing is cut while composing";
        EXPECT_EQ(stored(field), full);

        // The commit, with the next syllable already composing.
        send(QStringLiteral("ki"), QStringLiteral("か"));
        const QString once = graphemePrefix("ABCか" + full.mid(3), field.limit);
        EXPECT_EQ(textOf(input), once);
        EXPECT_EQ(stored(field), once);
        EXPECT_EQ(caret(input), 4);
        EXPECT_EQ(input->property("preeditText").toString(), QStringLiteral("ki"))
            << "the next syllable is still being composed";

        send({}, QStringLiteral("き"));
        const QString twice = graphemePrefix("ABCかき" + full.mid(3), field.limit);
        EXPECT_EQ(textOf(input), twice);
        EXPECT_EQ(stored(field), twice);
        EXPECT_EQ(caret(input), 5);
        EXPECT_EQ(input->property("preeditText").toString(), QString());
        window.reset();
        store.reset();
    }
}

} // namespace
} // namespace tillow::test
