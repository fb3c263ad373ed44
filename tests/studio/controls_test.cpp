/*
 * Loads small QML snippets into a window through the shared fixture and checks the controls they
 * create, found by object name, through their properties, geometry, accessibility data and grabbed
 * pixels. The choice field tests share one snippet: options and selection go in through properties
 * of its host item, and the chosen value comes back through another. Tests that load a snippet per
 * table row drop the snippet and then the window before the next row. The symbol image tests load
 * no QML and inspect what the renderer returns directly.
 */
#include "render/fonts.h"
#include "studio/symbols.h"
#include "studio_fixture.h"

#include "model/gesture.h"

#include <QAccessible>
#include <QFontInfo>
#include <QSignalSpy>

namespace tillow::test {
namespace {

using ControlsTest = StudioTest;

// A ChoiceField of `width` over the options, with the selection as given, that records what
// was chosen in `lastChosen`.
QByteArray choiceField(int width = 260) {
    // The field's options and selection are bound to the host item, so a test sets them from
    // outside. A choice writes lastChosen and leaves fieldSelection alone, which lets a test tell
    // a report from a change of selection. The start value "nothing" differs from the option
    // values used here, so a missing report shows.
    return QByteArray(R"(
        import QtQuick
        import Tillowmere.Studio
        Item {
            width: 400; height: 300
            property alias field: field
            property var lastChosen: "nothing"
            property var fieldOptions: []
            property var fieldSelection
            ChoiceField {
                id: field
                objectName: "field"
                x: 20; y: 20; width: )") +
           QByteArray::number(width) + R"(
                title: "Send to"
                options: parent.fieldOptions
                selection: parent.fieldSelection
                onChosen: value => parent.lastChosen = value
            }
        })";
}

// Keeps the order and any duplicates of the list, and keeps each value in its own variant type, so
// that strings and numbers can both be tried.
QVariantList optionsOf(std::initializer_list<std::pair<QVariant, QString>> list) {
    QVariantList options;
    for (const auto& [value, label] : list)
        options.append(QVariantMap{{"value", value}, {"label", label}});
    return options;
}

// The label comes from the first option whose value equals the selection, while the check marks go
// to each equal option. With the values x, y, x and the selection x, the field shows "First" and
// the marks are true, false, true.
TEST_F(ControlsTest, ChoiceFieldShowsTheFirstMatchAndChecksEveryEqualOption) {
    struct Case {
        const char* name;
        QVariantList options;
        QVariant selection;
        QString shown;
        QList<bool> checked;
    };
    // Matching goes by value and not by label: two options named "Same" with the selection b check
    // the second one alone. The numbers row selects the integer 4 among doubles, so 4 and 4.0 have
    // to count as equal although their variant types differ.
    const Case cases[] = {
        {"no options", {}, QVariant(QStringLiteral("a")), QStringLiteral("Choose\u2026"), {}},
        {"no match",
         optionsOf({{"a", "Alpha"}, {"b", "Beta"}}),
         QVariant(QStringLiteral("z")),
         QStringLiteral("Choose\u2026"),
         {false, false}},
        {"undefined selection",
         optionsOf({{"a", "Alpha"}}),
         QVariant(),
         QStringLiteral("Choose\u2026"),
         {false}},
        {"equal values",
         optionsOf({{"x", "First"}, {"y", "Other"}, {"x", "Second"}}),
         QVariant(QStringLiteral("x")),
         QStringLiteral("First"),
         {true, false, true}},
        {"equal labels",
         optionsOf({{"a", "Same"}, {"b", "Same"}}),
         QVariant(QStringLiteral("b")),
         QStringLiteral("Same"),
         {false, true}},
        {"numbers",
         optionsOf({{1.0, "1 hour"}, {4.0, "4 hours"}}),
         QVariant(4),
         "4 hours",
         {false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QQuickItem* host = showQml(choiceField(), QSize(400, 300),
                                   {{"fieldOptions", c.options}, {"fieldSelection", c.selection}});
        // Stops the test here on a failed load, since the lookups below would have nothing to work
        // on.
        ASSERT_TRUE(host);
        QQuickItem* field = item("field");
        EXPECT_EQ(field->property("selectedLabel").toString(), c.shown);
        EXPECT_EQ(item("choiceLabel")->property("text").toString(), c.shown);
        // The menu has to be open before the options are inspected, because the check marks are
        // judged by their effective visibility.
        click(field);
        QObject* menu = field->property("menu").value<QObject*>();
        ASSERT_TRUE(menu);
        // A popup counts as opened only once its enter transition has ended, while visible is
        // already true during it, so either one will do.
        EXPECT_TRUE(menu->property("opened").toBool() || menu->property("visible").toBool());
        QList<bool> checked;
        for (int i = 0; i < c.options.size(); ++i) {
            // Options are named by position, which keeps those with equal values or labels apart.
            QQuickItem* option = item(QStringLiteral("choiceOption%1").arg(i));
            ASSERT_TRUE(option);
            EXPECT_EQ(option->property("text").toString(),
                      c.options[i].toMap()["label"].toString());
            // Searches below this option only, as the marks of all options share one object name.
            QQuickItem* check = option->findChild<QQuickItem*>(QStringLiteral("choiceCheck"));
            ASSERT_TRUE(check);
            checked.append(check->isVisible());
        }
        EXPECT_EQ(checked, c.checked);
        // Looks one position past the last option, so a surplus entry is noticed. Without options
        // this is position 0, and the menu must hold none at all.
        EXPECT_FALSE(find(QStringLiteral("choiceOption%1").arg(c.options.size())));
        // The next row builds another field with the same object names, so this row's items must
        // be gone before its lookups.
        snippet.reset();
        window.reset();
    }
}

// The first two options share their label, so reporting "b" proves that the value is taken from
// the clicked position and not found again by its text.
TEST_F(ControlsTest, ChoosingAnOptionReportsThatPositionsValueOnly) {
    QQuickItem* host =
        showQml(choiceField(), QSize(400, 300),
                {{"fieldOptions", optionsOf({{"a", "Same"}, {"b", "Same"}, {"c", "Third"}})},
                 {"fieldSelection", QStringLiteral("a")}});
    ASSERT_TRUE(host);
    QQuickItem* field = item("field");
    click(field);
    click(item("choiceOption1"));
    EXPECT_EQ(host->property("lastChosen").toString(), QStringLiteral("b"));
    // The field writes nothing itself: the caller's binding decides.
    EXPECT_EQ(field->property("selection").toString(), QStringLiteral("a"));
    // Choosing also closes the menu, even though the selection has not changed.
    QObject* menu = field->property("menu").value<QObject*>();
    EXPECT_FALSE(menu->property("visible").toBool());
}

// Each row has one option, which is also the selected one, so its label is what the field has to
// lay out. The field is 220 wide here, narrower than the default, to force wrapping.
TEST_F(ControlsTest, ChoiceFieldCutsALongLabelAfterTwoLinesAndKeepsTheChevronAtTheEnd) {
    struct Case {
        QString label;
        int lines;
        bool cut;
    };
    // Short names of fractional natural width ("Bea" is 25.34 px) stay on one line.
    const Case cases[] = {
        {QStringLiteral("Short"), 1, false},
        {QStringLiteral("Bea"), 1, false},
        {QStringLiteral("Quiet time"), 1, false},
        {QStringLiteral("4 hours"), 1, false},
        {QStringLiteral("A label long enough for two lines"), 2, false},
        {QStringLiteral("A rather long label that will never fit on one line of this field, "
                        "and not on two either, so it is cut"),
         2, true},
    };
    for (const auto& [label, lines, cut] : cases) {
        SCOPED_TRACE(label.toStdString());
        QQuickItem* host = showQml(
            choiceField(220), QSize(400, 300),
            {{"fieldOptions", optionsOf({{"v", label}})}, {"fieldSelection", QStringLiteral("v")}});
        ASSERT_TRUE(host);
        QQuickItem* field = item("field");
        QQuickItem* text = item("choiceLabel");
        QQuickItem* chevron = item("choiceChevron");
        // Both boxes are mapped into the field's own coordinates, so they can be compared with its
        // width and with each other wherever the field stands. In a field 220 wide the chevron
        // must end at 207, give or take half a pixel.
        const QRectF chevronBox = chevron->mapRectToItem(field, chevron->boundingRect());
        EXPECT_NEAR(chevronBox.right(), field->width() - 13, 0.5);
        const QRectF textBox = text->mapRectToItem(field, text->boundingRect());
        // The text must end at least 24 pixels before the chevron starts, with half a pixel of
        // tolerance, however long the label is.
        EXPECT_LE(textBox.right() + 10 + 4 + 10, chevronBox.left() + 0.5);
        // A lower bound and not an exact height, so that a label of two lines may make the field
        // taller.
        EXPECT_GE(field->height(), 46);
        // The line count alone cannot tell the last two rows apart, since both have two lines.
        // Only the truncated flag shows that the longer label lost its end.
        EXPECT_EQ(text->property("lineCount").toInt(), lines);
        EXPECT_EQ(text->property("truncated").toBool(), cut);
        snippet.reset();
        window.reset();
    }
}

TEST_F(ControlsTest, ChoiceFieldTellsAssistiveTechnologyItsTitleAndValue) {
    QQuickItem* host = showQml(
        choiceField(), QSize(400, 300),
        {{"fieldOptions", optionsOf({{"w", "Hello"}})}, {"fieldSelection", QStringLiteral("w")}});
    ASSERT_TRUE(host);
    // Qt keeps this interface in its own cache and owns it, so the test does not delete it.
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(item("field"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->role(), QAccessible::ComboBox);
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Send to"));
    // Qt Quick has no value text for it; the description carries the value.
    EXPECT_EQ(a->text(QAccessible::Description), QStringLiteral("Hello"));
    EXPECT_FALSE(a->state().disabled);
    // The same interface is asked again after the change, so its state has to follow the item and
    // not be a copy from the first query.
    item("field")->setEnabled(false);
    EXPECT_TRUE(a->state().disabled);
}

TEST_F(ControlsTest, CapsuleTagAndInputWearTheirChrome) {
    QQuickItem* host = showQml(R"(
        import QtQuick
        import Tillowmere.Studio
        Column {
            spacing: 10
            CapsuleTag { objectName: "tag"; text: "MADE TO MOVE" }
            ComfortableInput { objectName: "input"; width: 300; placeholderText: "Their nickname" }
        })");
    ASSERT_TRUE(host);
    QQuickItem* tag = item("tag");
    EXPECT_EQ(tag->property("text").toString(), QStringLiteral("MADE TO MOVE"));
    const QFont tagFont = tag->property("font").value<QFont>();
    EXPECT_EQ(tagFont.pixelSize(), 10);
    EXPECT_EQ(tagFont.weight(), QFont::DemiBold);
    // Quicksand's bundled semibold face, under the family name its file gives it.
    EXPECT_EQ(tagFont.family(), kRoundedSemibold);
    // A QFont holds what was asked for, while QFontInfo tells what was matched. This line fails if
    // the bundled face is not loaded and another font steps in.
    EXPECT_EQ(QFontInfo(tagFont).styleName(), QStringLiteral("SemiBold"));
    // In steps of 1/64, 1.4 falls between 89/64 = 1.3906 and 90/64 = 1.4063. Both lie within the
    // tolerance of 0.02.
    EXPECT_NEAR(tagFont.letterSpacing(), 1.4, 0.02); // QFont keeps 1/64 px
    // The tag follows its text: its width is that of the content plus 24 for both sides together.
    EXPECT_NEAR(tag->width(), tag->property("contentWidth").toDouble() + 24, 0.5);
    QQuickItem* input = item("input");
    EXPECT_EQ(input->height(), 46);
    EXPECT_EQ(input->property("font").value<QFont>().pixelSize(), 14);
    EXPECT_EQ(input->property("leftPadding").toDouble(), 13);
    // The click gives the field the focus that typing needs. The typed text goes beyond ASCII to
    // show that such characters arrive unchanged.
    click(input);
    type(QStringLiteral("Zoë ✓"));
    EXPECT_EQ(input->property("text").toString(), QStringLiteral("Zoë ✓"));
}

// The darkest pixel of `area` in `image`, by lightness.
int darkest(const QImage& image, const QRect& area) {
    // Starts at the highest lightness, so an empty area gives 255. The loops include bottom() and
    // right(), because an integer QRect counts those as its last row and column.
    int least = 255;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            least = std::min(least, image.pixelColor(x, y).lightness());
    return least;
}

TEST_F(ControlsTest, ADisabledInputIsDimmedLikeTheButtons) {
    QQuickItem* host = showQml(R"(
        import QtQuick
        import Tillowmere.Studio
        Column {
            x: 10; y: 10; spacing: 10
            ComfortableInput { objectName: "on"; width: 200; text: "Hello there" }
            ComfortableInput { objectName: "off"; width: 200; text: "Hello there"; enabled: false }
            ComfortableInput { objectName: "offEmpty"; width: 200; placeholderText: "Hi"; enabled: false }
            ComfortableInput { objectName: "onEmpty"; width: 200; placeholderText: "Hi" }
        })",
                               QSize(240, 240));
    ASSERT_TRUE(host);
    const QImage shot = screenshot(QStringLiteral("inputs-enabled-and-disabled"));
    const qreal dpr = window->effectiveDevicePixelRatio();
    // Turns an item's box from logical scene units into pixels of the screenshot. At a ratio of 2,
    // a field 200 wide covers 400 pixels of the image.
    auto box = [&](const char* name) {
        QQuickItem* it = item(QString::fromLatin1(name));
        const QRectF r = it->mapRectToScene(QRectF(0, 0, it->width(), it->height()));
        return QRect((r.topLeft() * dpr).toPoint(), (r.size() * dpr).toSize());
    };
    // The ink of the text and of the placeholder, and the outline halfway down the left edge.
    auto inner = [](const QRect& r) { return r.adjusted(4, 4, -4, -4); };
    // Samples one pixel in the leftmost column at mid-height, away from the corners and from the
    // text. It needs the box unshrunk, whereas inner cuts 4 pixels off each side so that the
    // outline cannot pass for the darkest ink.
    auto edge = [&](const QRect& r) {
        return shot.pixelColor(r.left(), r.center().y()).lightness();
    };
    // Higher lightness means fainter ink. If the darkest pixel of the enabled text has 70, that of
    // the disabled text must be above 130. The placeholder and the outline below have smaller
    // margins.
    EXPECT_GT(darkest(shot, inner(box("off"))), darkest(shot, inner(box("on"))) + 60);
    EXPECT_GT(darkest(shot, inner(box("offEmpty"))), darkest(shot, inner(box("onEmpty"))) + 25);
    EXPECT_GT(edge(box("off")), edge(box("on")) + 8);
    // The outline must depend on the enabled state and not on whether the field holds text, hence
    // the exact comparison.
    EXPECT_EQ(edge(box("onEmpty")), edge(box("on")));
}

// Where the text's first character stands in the field's content, scrolling included: 0 while
// the beginning shows.
qreal firstCharacterX(QQuickItem* input) {
    // The method is called by name because the text input's C++ class is private to Qt. The result
    // turns negative once the text has scrolled to the left.
    QRectF rect;
    QMetaObject::invokeMethod(input, "positionToRectangle", Q_RETURN_ARG(QRectF, rect),
                              Q_ARG(int, 0));
    return rect.x();
}

TEST_F(ControlsTest, AnUnfocusedInputTooShortForItsTextShowsItsBeginning) {
    QQuickItem* host = showQml(R"(
        import QtQuick
        import Tillowmere.Studio
        Column {
            x: 10; y: 10; spacing: 10
            ComfortableInput {
                objectName: "long"; width: 150
                text: "A nickname far too long for so narrow a field"
            }
            ComfortableInput { objectName: "other"; width: 150 }
        })",
                               QSize(200, 140));
    ASSERT_TRUE(host);
    QQuickItem* input = item("long");
    EXPECT_NEAR(firstCharacterX(input), 0, 0.5) << "as first shown";
    screenshot(QStringLiteral("input-unfocused-long"));

    click(input);
    // Moving the caret to the end forces the content to scroll, which gives the later return to
    // the beginning something to undo.
    press(Qt::Key_End);
    EXPECT_LT(firstCharacterX(input), 0) << "scrolled to the caret while editing";
    type(QStringLiteral("!"));
    // Clicking the second field takes the focus away from the first, and that loss of focus is
    // what must bring the beginning back.
    click(item("other"));
    EXPECT_FALSE(input->hasActiveFocus());
    EXPECT_NEAR(firstCharacterX(input), 0, 0.5) << "after editing";
    // A text set from elsewhere while unfocused, too.
    input->setProperty("text", QStringLiteral("Another text far too long for the narrow field"));
    settle();
    EXPECT_NEAR(firstCharacterX(input), 0, 0.5);
}

// Every symbol a gesture names, and the studio's own, come from the bundled icons.
TEST_F(ControlsTest, EverySymbolTheStudioNamesIsBundledAndTinted) {
    QStringList names{"square.grid.2x2",
                      "person.2",
                      "bubble.left.and.bubble.right",
                      "slider.horizontal.3",
                      "heart.circle.fill",
                      "sparkles",
                      "person.crop.circle",
                      "chevron.up.chevron.down",
                      "chevron.down",
                      "checkmark",
                      "xmark",
                      "checkmark.circle.fill",
                      "heart",
                      "arrow.counterclockwise",
                      "play.circle"};
    // Taking the gestures' symbols from the model means that a gesture added there is checked here
    // without touching the list above.
    for (Gesture g : allGestures())
        names.append(symbol(g));
    const QColor colour(0x56, 0x46, 0x61);
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(Symbols::has(name));
        const QImage image = Symbols::render(name, colour, QSize(48, 48));
        ASSERT_FALSE(image.isNull());
        int covered = 0;
        QRect ink;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                // Two thresholds are at work. Alpha above 64 counts towards the ink's box, so
                // faint edge pixels do not widen it. Only fully opaque pixels are compared with
                // the tint, as partly transparent ones can lose colour precision to rounding.
                const QColor px = image.pixelColor(x, y);
                if (px.alpha() > 64)
                    ink |= QRect(x, y, 1, 1);
                if (px.alpha() == 255) {
                    ++covered;
                    EXPECT_EQ(px.rgb(), colour.rgb());
                }
            }
        // Makes sure that the colour comparison above ran on a fair number of pixels and did not
        // pass for want of any.
        EXPECT_GT(covered, 20);
        // The glyph itself, not its file's margin, spans the nominal size, centred.
        EXPECT_GE(std::max(ink.width(), ink.height()), 46);
        // QRect's centre is a whole number, so ink from 0 to 47 gives 23. The tolerance accepts 22
        // to 25.
        EXPECT_NEAR(ink.center().x(), 23.5, 1.5);
        EXPECT_NEAR(ink.center().y(), 23.5, 1.5);
    }
    // A name without an icon is answered with false and a null image, so callers can test for it.
    EXPECT_FALSE(Symbols::has(QStringLiteral("heart.fill")));
    EXPECT_TRUE(Symbols::render(QStringLiteral("heart.fill"), colour, QSize(16, 16)).isNull());
}

TEST_F(ControlsTest, ComposedSymbolsPunchOrStackTheirSecondIcon) {
    const QColor colour(0xB5, 0xA1, 0xBE);
    const QImage filled = Symbols::render(QStringLiteral("heart.circle.fill"), colour, {64, 64});
    const QImage outline = Symbols::render(QStringLiteral("heart.circle"), colour, {64, 64});
    // The heart is cut out of the filled disc, and drawn inside the empty ring.
    EXPECT_EQ(filled.pixelColor(32, 34).alpha(), 0);
    EXPECT_EQ(filled.pixelColor(32, 10).alpha(), 255);
    // Counts the mostly opaque pixels in the middle square, from 20 to 43 in both directions,
    // which is 576 pixels in all.
    auto inkInside = [](const QImage& image) {
        int count = 0;
        for (int y = 20; y < 44; ++y)
            for (int x = 20; x < 44; ++x)
                count += image.pixelColor(x, y).alpha() > 128;
        return count;
    };
    // The two bounds belong together: more than 40 pixels shows that something is drawn inside the
    // ring, and fewer than 288 shows that the middle is not filled like a disc.
    EXPECT_GT(inkInside(outline), 40);
    EXPECT_LT(inkInside(outline), 24 * 24 / 2);
    EXPECT_EQ(outline.pixelColor(32, 13).alpha(), 0);
}

TEST_F(ControlsTest, AnUnknownSymbolNameIsReported) {
    QQuickItem* host = showQml(R"(
        import QtQuick
        import Tillowmere.Studio
        Symbol { name: "no.such.symbol"; size: 16 })");
    ASSERT_TRUE(host);
    EXPECT_FALSE(warnings.seen().isEmpty());
    // The warning is wanted here, so it is taken out of the record once it has been seen.
    warnings.clear();
}

} // namespace
} // namespace tillow::test
