#include "Platform/Linux/Process/ThreadDispatch.h"

#include <pthread.h>

#include <chrono>
#include <deque>
#include <limits>

namespace morvala::lnx {

namespace {

std::uint64_t monotonicNanoseconds() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

}  // namespace

// One worker thread that runs its tasks in order; it drains what was queued before it ends.
// The thread carries the queue's label as its name, where the system shows it.
class ThreadDispatch::SerialQueue final : public DispatchQueue {
public:
    SerialQueue() : worker_([this] { work(); }) {}
    ~SerialQueue() override {
        {
            std::lock_guard lock(mutex_);
            ending_ = true;
        }
        changed_.notify_one();
        worker_.join();
    }
    void async(Task task) override {
        {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
        }
        changed_.notify_one();
    }
    const std::string& label() const override { return label_; }
    // Before the first task only.
    void setLabel(std::string label) {
        label_ = std::move(label);
        pthread_setname_np(worker_.native_handle(), label_.substr(0, kThreadNameLength).c_str());
    }

private:
    static constexpr std::size_t kThreadNameLength = 15;
    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return ending_ || !tasks_.empty(); });
            // Ending alone is not enough to return: tasks still queued are run first.
            if (tasks_.empty()) return;
            Task task = std::move(tasks_.front());
            tasks_.pop_front();
            // Unlocked while the task runs, so that it may add tasks to this same queue.
            lock.unlock();
            task();
            lock.lock();
        }
    }

    std::string label_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Task> tasks_;
    bool ending_ = false;
    // Declared last: members are constructed in order, and the thread uses the others as soon as
    // it starts.
    std::thread worker_;
};

class ThreadDispatch::MainQueue final : public DispatchQueue {
public:
    explicit MainQueue(ThreadDispatch& owner) : owner_(owner) {}
    // Due at once, with id 0 because the caller gets no handle to cancel it by.
    void async(Task task) override { owner_.submit(owner_.now(), std::move(task), 0); }
    const std::string& label() const override { return label_; }

private:
    ThreadDispatch& owner_;
    std::string label_ = "main";
};

class ThreadDispatch::BackgroundQueue final : public DispatchQueue {
public:
    // Tasks have no order among themselves, and nothing waits for them to finish.
    void async(Task task) override { std::thread(std::move(task)).detach(); }
    const std::string& label() const override { return label_; }

private:
    std::string label_ = "background";
};

ThreadDispatch::ThreadDispatch() : main_(std::make_unique<MainQueue>(*this)), background_(std::make_unique<BackgroundQueue>()) {}
// Defined here, where the two queue classes are complete, as destroying their unique_ptrs
// requires.
ThreadDispatch::~ThreadDispatch() = default;

DispatchQueue& ThreadDispatch::mainQueue() { return *main_; }
DispatchQueue& ThreadDispatch::backgroundQueue() { return *background_; }

DelayedTaskId ThreadDispatch::after(std::uint64_t delayNanoseconds, Task task) {
    DelayedTaskId id;
    {
        // Released again before submit(), which takes the same non-recursive mutex.
        std::lock_guard lock(mutex_);
        id = nextId_++;
    }
    submit(now() + delayNanoseconds, std::move(task), id);
    return id;
}

// Removes a task only while it still waits. One that is running or has run is no longer in the
// map, so cancelling it does nothing.
void ThreadDispatch::cancel(DelayedTaskId id) {
    if (id == 0) return;
    std::lock_guard lock(mutex_);
    for (auto it = tasks_.begin(); it != tasks_.end(); ++it) {
        if (it->second.id == id) {
            tasks_.erase(it);
            return;
        }
    }
}

std::shared_ptr<DispatchQueue> ThreadDispatch::createSerialQueue(const std::string& label) {
    std::shared_ptr<SerialQueue> queue;
    {
        std::lock_guard lock(mutex_);
        queue = std::move(readyQueue_);
    }
    if (!queue) queue = std::make_shared<SerialQueue>();
    queue->setLabel(label);
    return queue;
}

void ThreadDispatch::startNextSerialQueue() {
    auto queue = std::make_shared<SerialQueue>();
    std::lock_guard lock(mutex_);
    if (!readyQueue_) readyQueue_ = std::move(queue);
}

std::uint64_t ThreadDispatch::now() const { return monotonicNanoseconds(); }

void ThreadDispatch::sleep(std::uint64_t nanoseconds) { std::this_thread::sleep_for(std::chrono::nanoseconds(nanoseconds)); }

void ThreadDispatch::submit(std::uint64_t due, Task task, DelayedTaskId id) {
    std::function<void()> wake;
    {
        std::lock_guard lock(mutex_);
        // The sequence number keeps tasks with equal due times in the order they were added: (100,
        // 7) runs before (100, 8).
        tasks_.emplace(std::make_tuple(due, sequence_++), Entry{std::move(task), id});
        wake = wake_;
        // Under the lock: once it is released, the main thread may run the task, return from
        // run() and destroy this object while a poster on another thread is still here.
        changed_.notify_all();
    }
    // A copy called without the lock, so the handler may call untilNextDue() or runDue(), and this
    // object is not touched again.
    if (wake) wake();
}

void ThreadDispatch::setWakeHandler(std::function<void()> wake) {
    std::lock_guard lock(mutex_);
    wake_ = std::move(wake);
}

std::uint64_t ThreadDispatch::untilNextDue() const {
    std::lock_guard lock(mutex_);
    if (tasks_.empty()) return std::numeric_limits<std::uint64_t>::max();
    const std::uint64_t due = std::get<0>(tasks_.begin()->first);
    const std::uint64_t t = now();
    // Avoids unsigned wrap-around for an overdue task: due 500 at time 300 gives 200, due 300 at
    // time 500 gives 0.
    return due > t ? due - t : 0;
}

std::size_t ThreadDispatch::runDue(std::uint64_t timeoutNanoseconds) {
    std::size_t ran = 0;
    std::unique_lock lock(mutex_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::nanoseconds(timeoutNanoseconds);
    for (;;) {
        if (stopped_) return ran;
        const std::uint64_t t = now();
        if (!tasks_.empty() && std::get<0>(tasks_.begin()->first) <= t) {
            // Taken out of the map before unlocking, so that neither cancel() nor another caller
            // can reach it while it runs.
            auto node = tasks_.extract(tasks_.begin());
            lock.unlock();
            node.mapped().task();
            ++ran;
            lock.lock();
            continue;
        }
        // Once something has run it no longer waits; tasks that came due meanwhile were already
        // taken by the loop above.
        if (ran > 0 || std::chrono::steady_clock::now() >= deadline) return ran;
        auto wakeAt = deadline;
        if (!tasks_.empty()) {
            // Due times are counted from the steady clock's own epoch, so they convert straight
            // back to its time points.
            const auto due = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(std::get<0>(tasks_.begin()->first)));
            wakeAt = std::min(wakeAt, due);
        }
        // Wakes for a new task, for stop() or by time; the loop then checks everything afresh, so
        // a spurious wake-up does no harm.
        changed_.wait_until(lock, wakeAt);
    }
}

void ThreadDispatch::run() {
    while (true) {
        {
            std::lock_guard lock(mutex_);
            if (stopped_) return;
        }
        // Returns after a batch of tasks or an idle second, and stopped_ is then looked at again.
        runDue(seconds(1));
    }
}

void ThreadDispatch::stop() {
    {
        std::lock_guard lock(mutex_);
        // Nothing resets the flag, so later calls of run() and runDue() return without running a
        // task.
        stopped_ = true;
        changed_.notify_all();
    }
}

}  // namespace morvala::lnx
