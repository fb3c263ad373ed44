/*
 * Loads the Studio module from its compiled-in resources and checks it on two levels. The first
 * compiles each QML component file on a bare engine, leaving out the singletons that the qmldir
 * names. The second shows the real view, drives it by writing the store's page property as text,
 * and reads back which page item is on view and what the header says. A test in between breaks a
 * binding on purpose, to prove that QML warnings reach the list the fixture keeps.
 */
#include "studio_fixture.h"

#include <QDirIterator>

namespace tillow::test {
namespace {

using MainViewTest = StudioTest;

// Singletons are not components; they load through the files that use them.
QStringList singletonFiles() {
    QFile qmldir(QStringLiteral(":/qt/qml/Tillowmere/Studio/qmldir"));
    EXPECT_TRUE(qmldir.open(QIODevice::ReadOnly));
    QStringList files;
    // A qmldir entry such as "singleton Theme 1.0 Theme.qml" is split at its spaces, and the last
    // part is the file name.
    for (const QByteArray& line : qmldir.readAll().split('\n'))
        if (line.startsWith("singleton "))
            files.append(QString::fromUtf8(line.split(' ').last()));
    return files;
}

TEST_F(MainViewTest, EveryQmlFileOfTheModuleCompiles) {
    QQmlEngine engine;
    warnings.watch(engine);
    const QStringList singletons = singletonFiles();
    // An unreadable qmldir would leave the list empty and send the singletons through the
    // component check below, so one known name is required.
    EXPECT_TRUE(singletons.contains(QStringLiteral("Theme.qml")));
    QStringList files;
    QDirIterator it(QStringLiteral(":/qt/qml/Tillowmere/Studio"), {QStringLiteral("*.qml")});
    while (it.hasNext()) {
        const QString file = it.next();
        if (!singletons.contains(QFileInfo(file).fileName()))
            files.append(file);
    }
    // An empty folder listing would let the loop below pass without compiling anything.
    ASSERT_TRUE(files.contains(QStringLiteral(":/qt/qml/Tillowmere/Studio/MainView.qml")));
    for (const QString& file : files) {
        // The iterator's ":/qt/..." path becomes the URL "qrc:/qt/...". Resource files load
        // synchronously, so the component is ready or failed as soon as it is constructed.
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc") + file));
        EXPECT_TRUE(component.isReady())
            << file.toStdString() << ": " << component.errorString().toStdString();
    }
}

// The fixture's own guard: a failing binding must reach the list the tests fail on.
TEST_F(MainViewTest, AWarningOfTheViewIsCaught) {
    show();
    QQmlComponent broken(window->engine());
    // The unknown name is valid syntax, so the component compiles and create() returns an object;
    // the error comes only when the binding is evaluated.
    broken.setData("import QtQuick\nItem { width: undefinedName.width }",
                   QUrl("qrc:/qt/qml/x.qml"));
    std::unique_ptr<QObject> object(broken.create());
    ASSERT_TRUE(object);
    settle();
    EXPECT_FALSE(warnings.seen().isEmpty());
    // The expected warning is removed so that it does not fail this test at its end.
    warnings.clear();
}

TEST_F(MainViewTest, PageAndTitleFollowTheStoreByExactText) {
    show();
    struct Case {
        const char* page;
        const char* shown;
        const char* title;
    };
    // The last three rows are texts that match no page, by word, by letter case or by being empty,
    // and they land on Settings.
    const Case cases[] = {
        {"Studio", "studioPage", "THE CHARACTER STUDIO"},
        {"Circle", "circlePage", "YOUR LITTLE WORLD"},
        {"Moments", "momentsPage", "YOUR LITTLE WORLD"},
        {"Settings", "settingsPage", "YOUR LITTLE WORLD"},
        {"Whatever", "settingsPage", "YOUR LITTLE WORLD"},
        {"studio", "settingsPage", "YOUR LITTLE WORLD"},
        {"", "settingsPage", "YOUR LITTLE WORLD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        store->setProperty("page", QString::fromUtf8(c.page));
        settle();
        for (const char* name : {"studioPage", "circlePage", "momentsPage", "settingsPage"}) {
            // A page that was never made and a page that is hidden both count as not shown, so
            // each case expects one page on view and three absent.
            QQuickItem* page = find(QString::fromLatin1(name));
            EXPECT_EQ(page != nullptr && shown(page), qstrcmp(name, c.shown) == 0) << name;
        }
        EXPECT_EQ(item("headerTitle")->property("text").toString(), QString::fromUtf8(c.title));
    }
}

} // namespace
} // namespace tillow::test
