/*
 * Runs the program's self-test twice in one private environment and demands the exact summary
 * line, an empty error stream and no leftovers. The second run meets whatever the first left in
 * the temporary and home folders, so a self-test that passes only in fresh folders would fail
 * here.
 */
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

namespace {

const char* kPass = "PASS: local invitations, all 11 messages, profile switching, persistence, "
                    "privacy, pause, state expiry metadata, removal, deletion, 1,452 pose samples, "
                    "heart/hug/wave anatomy, all 36 starters.\n";

} // namespace

TEST(SelfTestMode, PassesTwiceAndLeavesNothingBehind) {
    auto tmp = tillow::test::makeTempDir();
    auto home = tillow::test::makeTempDir();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TMPDIR", tmp.path());
    env.insert("HOME", home.path());
    // Neither folder is created here, so a data folder found at the end can only come from the
    // runs.
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    for (int run = 0; run < 2; ++run) {
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(TM_PROGRAM), {"--self-test"});
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
        EXPECT_EQ(process.readAllStandardOutput(), QByteArray(kPass));
        EXPECT_EQ(process.readAllStandardError(), QByteArray());
    }
    EXPECT_TRUE(QDir(tmp.path()).entryList({"tm-native-test-*"}, QDir::AllEntries).isEmpty());
    // The user's own library is never touched.
    EXPECT_FALSE(QDir(home.filePath("data")).exists());
}
