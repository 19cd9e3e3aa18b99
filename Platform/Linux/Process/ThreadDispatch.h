#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>

#include "Platform/Dispatch.h"

namespace morvala::lnx {

// Real queues: the main queue is a run loop on the thread that calls run(); serial queues
// are worker threads; the background queue runs each task on a thread of its own.
class ThreadDispatch final : public Dispatch {
public:
    ThreadDispatch();
    ~ThreadDispatch() override;

    DispatchQueue& mainQueue() override;
    DelayedTaskId after(std::uint64_t delayNanoseconds, Task task) override;
    void cancel(DelayedTaskId id) override;
    std::shared_ptr<DispatchQueue> createSerialQueue(const std::string& label) override;
    // Starts the thread of the next serial queue now, idle until the queue is created and used:
    // a queue created at a busy moment (the agent's event queue, on the first key typed) then
    // starts no thread there.
    void startNextSerialQueue();
    DispatchQueue& backgroundQueue() override;
    std::uint64_t now() const override;
    void sleep(std::uint64_t nanoseconds) override;

    // Runs main-queue tasks on the calling thread until stop(); returns at once if stopped.
    void run();
    // Ends run() after the task that is running; callable from any thread.
    void stop();
    // Runs the main-queue tasks that are due, waiting at most the timeout for the first one.
    // Lets another event loop (Qt's) drive the main queue. Returns how many ran.
    std::size_t runDue(std::uint64_t timeoutNanoseconds);
    // Nanoseconds until the next main-queue task is due; 0 when one is due, max when none.
    std::uint64_t untilNextDue() const;
    // Called from any thread whenever a main-queue task is added, so an outer loop can wake.
    void setWakeHandler(std::function<void()> wake);

private:
    class MainQueue;
    class SerialQueue;
    class BackgroundQueue;
    void submit(std::uint64_t due, Task task, DelayedTaskId id);

    struct Entry {
        Task task;
        DelayedTaskId id;
    };
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::tuple<std::uint64_t, std::uint64_t>, Entry> tasks_;
    std::uint64_t sequence_ = 0;
    DelayedTaskId nextId_ = 1;
    bool stopped_ = false;
    std::function<void()> wake_;
    std::shared_ptr<SerialQueue> readyQueue_;
    std::unique_ptr<MainQueue> main_;
    std::unique_ptr<BackgroundQueue> background_;
};

}  // namespace morvala::lnx
