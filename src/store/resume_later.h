#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>

#include <coroutine>
#include <utility>

namespace tillow {

// Awaits a future and resumes the awaiting task from the event loop, even when the future has
// finished already. A task started inside a call then never runs on to its end within that
// call: whether it did would depend on how fast the worker threads were, and the caller would
// see busy flags and outcomes change under it.
template <typename T> class ResumeLater {
public:
    explicit ResumeLater(QFuture<T> future)
        : future_(std::move(future)) {}

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> waiting) {
        // A watcher reports a finished future by a posted event, never from setFuture itself.
        auto* watcher = new QFutureWatcher<T>;
        QObject::connect(watcher, &QFutureWatcherBase::finished, [watcher, waiting] {
            watcher->deleteLater();
            waiting.resume();
        });
        watcher->setFuture(future_);
    }

    T await_resume() { return future_.result(); }

private:
    QFuture<T> future_;
};

template <typename T> ResumeLater<T> resumeLater(QFuture<T> future) {
    return ResumeLater<T>(std::move(future));
}

} // namespace tillow
