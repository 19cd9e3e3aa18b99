#include "Platform/Qt/QtMainQueue.h"

#include <atomic>
#include <limits>
#include <mutex>

#include <QMetaObject>
#include <QPointer>

namespace morvala::ui {

// Shared with the dispatcher's wake handler, which a late poster on another thread may still
// call after this queue is gone: it then finds no target.
struct QtMainQueue::Waker {
    std::mutex mutex;
    QtMainQueue* target = nullptr;
    std::atomic<bool> posted{false};

    void wake() {
        if (posted.exchange(true)) return;  // one posted event serves every task queued before it runs
        std::lock_guard lock(mutex);
        if (!target) return;
        QMetaObject::invokeMethod(target, [target = QPointer<QtMainQueue>(target)] {
            if (target) target->drain();
        }, Qt::QueuedConnection);
    }
};

QtMainQueue::QtMainQueue(lnx::ThreadDispatch& dispatch) : dispatch_(dispatch), waker_(std::make_shared<Waker>()) {
    waker_->target = this;
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    // The timer only wakes the loop; tasks run from the posted event, which a nested loop
    // delivers even while an earlier drain is still running.
    connect(&timer_, &QTimer::timeout, this, [waker = waker_] { waker->wake(); });
    dispatch_.setWakeHandler([waker = waker_] { waker->wake(); });
    waker_->wake();  // tasks queued before the loop existed
}

QtMainQueue::~QtMainQueue() {
    dispatch_.setWakeHandler(nullptr);
    std::lock_guard lock(waker_->mutex);
    waker_->target = nullptr;
}

void QtMainQueue::drain() {
    waker_->posted = false;
    // Armed before the tasks run: a task may open a modal dialog, whose nested loop then still
    // runs the tasks that fall due meanwhile.
    arm();
    dispatch_.runDue(0);
    arm();
}

void QtMainQueue::arm() {
    const std::uint64_t wait = dispatch_.untilNextDue();
    if (wait == std::numeric_limits<std::uint64_t>::max()) {
        timer_.stop();
        return;
    }
    constexpr std::uint64_t kNanosecondsPerMillisecond = 1'000'000;
    const std::uint64_t ms = (wait + kNanosecondsPerMillisecond - 1) / kNanosecondsPerMillisecond;  // never early
    timer_.start(static_cast<int>(std::min<std::uint64_t>(ms, std::numeric_limits<int>::max())));
}

}  // namespace morvala::ui
