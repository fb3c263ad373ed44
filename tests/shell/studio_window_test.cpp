/*
 * Exercises the studio window through the delegate and the status menus, and checks what the user
 * would see: visibility, geometry, screenshots, the About panel and the character panels. Most
 * window tests call open() first and then either build a StudioWindow directly on the store or let
 * delegate->launch make one. Time passes only where a test calls clock.advance, so delays are
 * checked without waiting. The StatusMenus tests need no delegate and look at menu contents,
 * signals and icon pixels. The last test feeds renderer names to the function that picks the Qt
 * Quick backend.
 */
#include "desktop_fixture.h"

#include "shell/status_menus.h"
#include "shell/studio_window.h"

#include <QImageReader>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>

using namespace tillow;
using namespace tillow::test;

namespace {

// Adds software rendering of Qt Quick to the desktop fixture, so the window's scene can be drawn
// without a graphics driver.
class StudioWindowTest : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        // Qt Quick reads this variable when it first sets up its scene graph, so it has to be in
        // place before a test builds a window.
        qputenv("QT_QUICK_BACKEND", "software");
    }
};

// With no saved frame the window takes its default size, which lies above the minimum, and centres
// itself.
TEST_F(StudioWindowTest, OpensCentredWithItsTitleSizeAndColour) {
    open();
    StudioWindow window(store(), false, QUrl());
    EXPECT_EQ(window.title(), QString::fromUtf8("Tillowmere \u2014 Character Studio"));
    EXPECT_EQ(window.size(), QSize(1190, 860));
    EXPECT_EQ(window.minimumSize(), QSize(1070, 780));
    EXPECT_EQ(window.color(), QColor(0xFA, 0xF8, 0xF3));
    // The available geometry leaves out panels and task bars, so the centre compared here can
    // differ from that of the whole screen.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(window.geometry().center(), screen.center());
    EXPECT_TRUE(window.rootObject());
}

// The frame passes from one window to the next through the settings alone. The inner scopes
// matter: the first window is destroyed before the second is built and reads what was stored.
TEST_F(StudioWindowTest, ItsFrameIsSavedAndRestoredAndAnUnusableOneIgnored) {
    open();
    {
        StudioWindow window(store(), false, QUrl());
        // 1100 x 800 differs from the default but stays above the 1070 x 780 minimum, so it counts
        // as usable and must come back unchanged.
        window.setGeometry(QRect(40, 30, 1100, 800));
    }
    {
        StudioWindow window(store(), false, QUrl());
        EXPECT_EQ(window.geometry(), QRect(40, 30, 1100, 800));
    }
    // The first frame is on the screen but smaller than the minimum size; the second has a good
    // size but lies far outside the screen. Either reason alone must bring back the default size
    // and the centred position.
    const QRect unusable[] = {QRect(40, 30, 500, 400), QRect(90000, 90000, 1190, 860)};
    for (const QRect& frame : unusable) {
        // Written anew in each round, so that whatever the window of the round before left under
        // the key is replaced before the next one reads it.
        shellSettings().setValue(StudioWindow::kFrameKey, frame);
        StudioWindow window(store(), false, QUrl());
        EXPECT_EQ(window.size(), QSize(1190, 860));
        EXPECT_EQ(window.geometry().center(),
                  QGuiApplication::primaryScreen()->availableGeometry().center());
    }
}

// Closing must only hide the window, since the delegate keeps handing out the same pointer and the
// menu shows that object again.
TEST_F(StudioWindowTest, ClosingHidesTheSameWindowAndShowingBringsItBack) {
    open();
    delegate->launch(Delegate::Launch{QUrl(), false, std::nullopt});
    StudioWindow* window = delegate->mainWindow();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    // A property set from outside lives on this one object. Finding 7 again later proves that the
    // window was not rebuilt, even if a new one happened to get the same address.
    window->setProperty("marker", 7);
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(delegate->mainWindow(), window);
    // The first entry of the status menu is "Open Character Studio"; the item order is pinned by
    // the StatusMenus test below.
    delegate->status()->statusMenu().actions().first()->trigger();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->property("marker").toInt(), 7);
    // A double-click on a companion shows it too.
    window->hide();
    QTest::mouseDClick(&view(DesktopLane::own), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_TRUE(window->isVisible());
}

// The delay is counted from launch on the test's clock: nothing is written at 1.9 seconds, and the
// file is there once another 0.1 makes it 2.
TEST_F(StudioWindowTest, TheScreenshotIsAPngOfTheContentTwoSecondsAfterLaunch) {
    const QString shot = dir.path() + "/shots/studio.png";
    // The folder is made in advance because the screenshot is expected to fail quietly when its
    // folder does not exist, as the next test shows.
    QDir().mkpath(dir.path() + "/shots");
    open();
    delegate->launch(Delegate::Launch{QUrl(), false, shot});
    clock.advance(1.9);
    EXPECT_FALSE(QFile::exists(shot));
    clock.advance(0.1);
    QImageReader reader(shot);
    EXPECT_EQ(reader.format(), "png");
    // The picture is as large as the window's default content, without a frame or title bar added
    // to it.
    EXPECT_EQ(reader.size(), QSize(1190, 860));
    EXPECT_TRUE(delegate->mainWindow()->isVisible());
}

TEST_F(StudioWindowTest, AScreenshotThatCannotBeWrittenIsSilent) {
    open();
    delegate->launch(Delegate::Launch{QUrl(), false, dir.path() + "/missing/folder/s.png"});
    // Moves to the moment at which the picture is due, so the failed write has happened before the
    // checks. It must leave no file, and the studio must stay open.
    clock.advance(2);
    EXPECT_FALSE(QFile::exists(dir.path() + "/missing/folder/s.png"));
    EXPECT_TRUE(delegate->mainWindow()->isVisible());
}

// Both menus lead to a single message box that the delegate keeps. Closing it hides it, and the
// other menu's item shows the same object again.
TEST_F(StudioWindowTest, AboutFromEitherMenuShowsOneAboutPanel) {
    open();
    delegate->launch(Delegate::Launch{QUrl(), false, std::nullopt});
    auto aboutItem = [](QMenu& menu) {
        for (QAction* action : menu.actions()) {
            if (action->text() == "About Tillowmere")
                return action;
        }
        // The cast gives both return statements the type QAction*; a bare nullptr would make the
        // deduced return types of the lambda disagree.
        return static_cast<QAction*>(nullptr);
    };
    QAction* fromStatus = aboutItem(delegate->status()->statusMenu());
    QAction* fromApplication = aboutItem(delegate->status()->applicationMenu());
    ASSERT_TRUE(fromStatus && fromApplication);
    fromStatus->trigger();
    QMessageBox* about = delegate->about();
    ASSERT_TRUE(about);
    EXPECT_TRUE(about->isVisible());
    // A box that is not modal leaves the studio and the characters usable while it is open.
    EXPECT_FALSE(about->isModal());
    EXPECT_EQ(about->windowTitle(), "About Tillowmere");
    EXPECT_EQ(about->text(), "Tillowmere");
    EXPECT_EQ(about->informativeText(), "Version " + QCoreApplication::applicationVersion());
    about->close();
    fromApplication->trigger();
    EXPECT_EQ(delegate->about(), about);
    EXPECT_TRUE(about->isVisible());
}

// Each case hides the whole application from its menu, checks that everything went away, does one
// thing and then checks what came back. Background work must not undo the hiding, while a request
// to show something must.
TEST_F(StudioWindowTest, HideHidesTheCharactersTooUntilTheStudioOrACharacterShowsAgain) {
    constexpr DesktopLane kOwn = DesktopLane::own, kFriend = DesktopLane::friend_;
    // Looks an action up by its text and records a test failure with the missing title, so a
    // renamed item is named in the output.
    auto item = [&](QMenu& menu, const QString& title) {
        for (QAction* action : menu.actions()) {
            if (action->text() == title)
                return action;
        }
        ADD_FAILURE() << title.toStdString();
        return static_cast<QAction*>(nullptr);
    };
    auto status = [&](const QString& title) {
        item(delegate->status()->statusMenu(), title)->trigger();
    };
    struct Case {
        const char* name;
        // `before` runs ahead of the hiding and may be left empty; `after` is the step whose
        // effect is tested.
        std::function<void()> before, after;
        // What should be visible after the step. One flag covers both lanes, because the
        // characters come back together even when only one was asked for.
        bool studio, characters;
    };
    // Only "Open Character Studio" brings the window back; the other steps show the characters at
    // most. The two rows for all characters start from different states of the companion flag and
    // both end in shown: while the application is hidden, the item shows and does not simply flip
    // the flag.
    const Case cases[] = {
        {"renders and time",
         {},
         [&] {
             // A sync, a forced render and twenty seconds of clock time are the routine work that
             // goes on while hidden, and none of it may show a panel.
             delegate->sync();
             delegate->renderDesktop(true);
             clock.advance(20);
         },
         false,
         false},
        {"Open Character Studio", {}, [&] { status("Open Character Studio"); }, true, true},
        {"a friend's moment",
         {},
         [&] {
             // Only the friend lane performs here, yet the owner's panel is expected back as well.
             delegate->play(DesktopEvent{bo.id, bo.avatar, Gesture::hug, "hi", kFriend});
         },
         false,
         true},
        {"Show / hide all characters",
         {},
         [&] { status("Show / hide all characters"); },
         false,
         true},
        {"Show / hide all characters, switched off before",
         [&] { store().setCompanionVisible(false); }, [&] { status("Show / hide all characters"); },
         false, true},
        {"Show / hide my avatar", {}, [&] { status("Show / hide my avatar"); }, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        // Launching again for every case matters because most cases leave the studio window hidden
        // at their end.
        delegate->launch(Delegate::Launch{QUrl(), false, std::nullopt});
        if (c.before)
            c.before();
        item(delegate->status()->applicationMenu(), "Hide Tillowmere")->trigger();
        EXPECT_TRUE(delegate->hidden());
        EXPECT_FALSE(delegate->mainWindow()->isVisible());
        for (const DesktopLane lane : allDesktopLanes()) {
            EXPECT_FALSE(panel(lane).isVisible());
            // A hidden character must also stop its timer, or it would go on redrawing unseen.
            EXPECT_FALSE(view(lane).timerRunning());
        }
        c.after();
        EXPECT_EQ(delegate->mainWindow()->isVisible(), c.studio);
        EXPECT_EQ(panel(kOwn).isVisible(), c.characters);
        EXPECT_EQ(panel(kFriend).isVisible(), c.characters);
        EXPECT_EQ(view(kOwn).timerRunning(), c.characters);
        // Whatever showed them, the flags say shown.
        if (c.characters) {
            EXPECT_TRUE(store().companionVisible());
            EXPECT_TRUE(store().ownAvatarVisible());
        }
    }
}

// Pins titles, order and shortcuts first, then triggers the actions and counts the signals they
// send.
TEST(StatusMenus, ItemsInOrderWithTheirKeysAndSignals) {
    StatusMenus menus;
    struct Row {
        QString title;
        QKeySequence key;
    };
    // Turns a menu into plain rows, with "-" for a separator, so that separators are compared by
    // position like any other item.
    auto rows = [](const QMenu& menu) {
        QList<Row> out;
        for (const QAction* action : menu.actions())
            out.append({action->isSeparator() ? QString("-") : action->text(), action->shortcut()});
        return out;
    };
    const QList<Row> status = rows(menus.statusMenu());
    const QStringList statusTitles = {"Open Character Studio",      "Show / hide my avatar",
                                      "Show / hide all characters", "-",
                                      "About Tillowmere",           "Quit Tillowmere"};
    // Stops the test on a wrong length, because the loop below indexes both lists by the same
    // number.
    ASSERT_EQ(status.size(), statusTitles.size());
    for (int i = 0; i < status.size(); ++i)
        EXPECT_EQ(status[i].title, statusTitles[i]);
    EXPECT_EQ(status.last().key, QKeySequence("Ctrl+Q"));
    EXPECT_TRUE(status.first().key.isEmpty());

    const QList<Row> app = rows(menus.applicationMenu());
    ASSERT_EQ(app.size(), 4);
    EXPECT_EQ(app[0].title, "About Tillowmere");
    EXPECT_EQ(app[1].title, "-");
    EXPECT_EQ(app[2].title, "Hide Tillowmere");
    EXPECT_EQ(app[2].key, QKeySequence("Ctrl+H"));
    EXPECT_EQ(app[3].title, "Quit Tillowmere");

    EXPECT_EQ(menus.editMenu().title(), "Edit");
    const QList<Row> edit = rows(menus.editMenu());
    const QStringList editTitles = {"Undo", "Cut", "Copy", "Paste", "Select All"};
    const QStringList editKeys = {"Ctrl+Z", "Ctrl+X", "Ctrl+C", "Ctrl+V", "Ctrl+A"};
    ASSERT_EQ(edit.size(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(edit[i].title, editTitles[i]);
        EXPECT_EQ(edit[i].key, QKeySequence(editKeys[i]));
    }

    // The spies have to exist before anything is triggered, since they count only the signals sent
    // after they connect.
    QSignalSpy open(&menus, &StatusMenus::openStudio), own(&menus, &StatusMenus::toggleOwnAvatar),
        all(&menus, &StatusMenus::toggleCompanion), quit(&menus, &StatusMenus::quit),
        about(&menus, &StatusMenus::about), edits(&menus, &StatusMenus::edit);
    // Triggers the separator too, which adds no signal. Each of the five real items must therefore
    // account for exactly one count below.
    for (QAction* action : menus.statusMenu().actions())
        action->trigger();
    // Index 2 is "Copy" in the order checked above, and the signal has to carry the matching enum
    // value.
    menus.editMenu().actions()[2]->trigger();
    EXPECT_EQ(open.count(), 1);
    EXPECT_EQ(own.count(), 1);
    EXPECT_EQ(all.count(), 1);
    EXPECT_EQ(quit.count(), 1);
    EXPECT_EQ(about.count(), 1);
    ASSERT_EQ(edits.count(), 1);
    EXPECT_EQ(edits.first().first().value<StatusMenus::Edit>(), StatusMenus::Edit::copy);
    EXPECT_EQ(menus.tray().toolTip(), QString::fromUtf8("\u2661 TM"));
    EXPECT_FALSE(StatusMenus::trayIcon().isNull());
}

// Measures the drawn icon instead of comparing it with a stored picture, so small differences in
// antialiasing do not matter.
TEST(StatusMenus, TheTrayIconIsALargeHeartWithLettersWhereTheyFit) {
    const QColor plum(0x5B, 0x3F, 0x68);
    // Counts nearly opaque pixels whose red and green are both less than 40 from plum: red 52 to
    // 130 and green 24 to 102. Blue is not looked at. The tolerance lets the blended edges of thin
    // letters count.
    auto plumInk = [&](const QImage& image, const QRect& area) {
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.alpha() > 200 && std::abs(c.red() - plum.red()) < 40 &&
                    std::abs(c.green() - plum.green()) < 40)
                    ++count;
            }
        }
        return count;
    };
    const QIcon icon = StatusMenus::trayIcon();
    for (const int side : {16, 22, 32}) {
        SCOPED_TRACE(side);
        EXPECT_TRUE(icon.availableSizes().contains(QSize(side, side)));
        const QImage picture = StatusMenus::trayPicture(side);
        // Saves the pictures for a person to look at when the variable names a folder; the checks
        // do not depend on it.
        if (const QByteArray folder = qgetenv("TM_ARTEFACTS"); !folder.isEmpty())
            picture.save(QString("%1/tray-icon-%2.png").arg(QString(folder)).arg(side));
        // Starting with left at `side` and right at -1 lets the first covered pixel set both, and
        // makes an empty picture fail both edge checks.
        int covered = 0, left = side, right = -1;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                if (picture.pixelColor(x, y).alpha() > 128) {
                    ++covered;
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        }
        // The heart spans the icon and covers most of it.
        EXPECT_LE(left, 1);
        EXPECT_GE(right, side - 2);
        // Integer arithmetic: at 16 px more than 140 of 256 pixels must be covered, at 32 px more
        // than 563 of 1024.
        EXPECT_GT(covered, side * side * 55 / 100);
        // The middle of the heart holds the letters from 32 px on, and only paper below that.
        const QRect middle(side * 3 / 10, side * 3 / 10, side * 4 / 10, side * 3 / 10);
        if (side >= 32)
            EXPECT_GT(plumInk(picture, middle), side / 2);
        else
            EXPECT_EQ(plumInk(picture, middle), 0);
    }
}

} // namespace

// An empty result means that the backend is left as it is. The rows include names that hold a
// software renderer's name inside a longer one, and a hardware name that mentions LLVM, so
// matching on "LLVM" alone would be wrong.
TEST(SceneGraphBackend, SoftwareOnlyForASoftwareRasteriserAndNeverOverAUsersChoice) {
    struct Case {
        // `quick` and `rhi` are the user's own settings, empty when not set; `renderer` is the
        // OpenGL name the callback reports, and `backend` is the expected answer.
        const char* quick;
        const char* rhi;
        const char* renderer;
        const char* backend;
    };
    const Case cases[] = {
        {"", "", "llvmpipe (LLVM 15.0.6, 256 bits)", "software"},
        {"", "", "softpipe", "software"},
        {"", "", "Software Rasterizer", "software"},
        {"", "", "Mesa swrast", "software"},
        {"", "", "zink (llvmpipe (LLVM 15.0.6, 256 bits))", "software"},
        {"", "", "GDI Generic", "software"},
        {"", "", "D3D12 (Microsoft Basic Render Driver)", "software"},
        {"", "", "", "software"}, // no OpenGL at all
        {"", "", "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", ""},
        {"", "", "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", ""},
        {"", "", "NVIDIA GeForce GTX 1650/PCIe/SSE2", ""},
        {"", "", "virgl (Mesa)", ""},
        // A backend the user chose stays theirs, whatever draws.
        {"opengl", "", "llvmpipe (LLVM 15.0.6, 256 bits)", ""},
        {"software", "", "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", ""},
        {"", "vulkan", "llvmpipe (LLVM 15.0.6, 256 bits)", ""},
    };
    for (const Case& c : cases) {
        // Records whether the callback ran, as asking for the renderer is the costly step that a
        // user's choice should avoid.
        bool asked = false;
        const QString backend =
            sceneGraphBackendFor(QString::fromLatin1(c.quick), QString::fromLatin1(c.rhi), [&] {
                asked = true;
                return QString::fromLatin1(c.renderer);
            });
        EXPECT_EQ(backend, QString::fromLatin1(c.backend)) << c.quick << " " << c.renderer;
        // A user's choice is kept without making an OpenGL context to look at.
        EXPECT_EQ(asked, !*c.quick && !*c.rhi) << c.quick << " " << c.rhi;
    }
}
