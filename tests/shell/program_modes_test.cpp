// The built program's command-line modes, run as a user would run them.
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

namespace {

// status is the exit code, or -1 after a crash, so that a crash is not taken for an ordinary exit.
struct Outcome {
    int status;
    QByteArray out, err;
};

Outcome runProgram(const QStringList& arguments, const QString& display) {
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // An inherited platform choice or Wayland session could give the program the display that the
    // test means to deny it.
    env.remove("QT_QPA_PLATFORM");
    env.remove("WAYLAND_DISPLAY");
    // An empty display means no DISPLAY variable at all, which is not the same as one set to
    // nothing.
    if (display.isEmpty())
        env.remove("DISPLAY");
    else
        env.insert("DISPLAY", display);
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(TM_PROGRAM), arguments);
    EXPECT_TRUE(program.waitForFinished(120000));
    return {program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1,
            program.readAllStandardOutput(), program.readAllStandardError()};
}

TEST(ProgramModes, RunWithoutAnyDisplayOrWithOneThatCannotBeReached) {
    // No X server listens on this display number (nor is any name looked up for it).
    for (const QString& display : {QString(), QStringLiteral(":64999")}) {
        SCOPED_TRACE(display.toStdString());
        const Outcome run = runProgram({"--self-test"}, display);
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        EXPECT_TRUE(run.out.startsWith("PASS: ")) << run.out.toStdString();
        EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    }
}

TEST(ProgramModes, AnEmptyRenderFolderGivesOneErrorLine) {
    // The empty string is passed as an argument of its own, so the folder is given but empty.
    const Outcome run = runProgram({"--render", ""}, QStringLiteral(":64999"));
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_TRUE(run.err.startsWith("RENDER ERROR: ")) << run.err.toStdString();
    // One line break, and that at the very end, means exactly one complete line.
    EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.endsWith('\n'));
}

} // namespace
