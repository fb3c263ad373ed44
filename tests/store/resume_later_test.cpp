// The await that relay tasks use for their off-thread steps.
#include "store/resume_later.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QSemaphore>
#include <QTest>
#include <QtConcurrent>

namespace tillow::test {
namespace {

// Awaits `future` and notes when the task has come past it.
QCoro::Task<> awaitInto(QFuture<int> future, int& got, bool& past) {
    auto step = resumeLater(std::move(future));
    got = co_await step;
    past = true;
}

TEST(ResumeLater, ResumesFromTheEventLoopHoweverFastTheStepWas) {
    struct Case {
        const char* what;
        bool doneBeforeTheAwait; // what a busy machine does to the main thread now and then
    };
    for (const Case& c : {Case{"done before the await", true}, Case{"done meanwhile", false}}) {
        SCOPED_TRACE(c.what);
        QSemaphore gate;
        QFuture<int> future = QtConcurrent::run([&gate] {
            gate.acquire();
            return 7;
        });
        if (c.doneBeforeTheAwait) {
            gate.release();
            future.waitForFinished();
        }
        int got = 0;
        bool past = false;
        auto task = awaitInto(future, got, past);
        EXPECT_FALSE(past); // the call that started the task returns first
        if (!c.doneBeforeTheAwait)
            gate.release();
        ASSERT_TRUE(QTest::qWaitFor([&] { return task.isReady(); }, 10000));
        EXPECT_TRUE(past);
        EXPECT_EQ(got, 7);
    }
}

} // namespace
} // namespace tillow::test
