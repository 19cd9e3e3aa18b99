#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace morvala {

using Task = std::function<void()>;

// A queue of tasks. Serial queues run one task at a time in submission order (stands for
// dispatch_queue_t).
class DispatchQueue {
public:
    virtual ~DispatchQueue() = default;
    virtual void async(Task task) = 0;  // runs the task later, never now
    virtual const std::string& label() const = 0;
};

// Identifies a delayed main-queue task so that it can be cancelled; 0 is never a valid id.
using DelayedTaskId = std::uint64_t;

// Queues, delays and time: every delay of the logic goes through here, so tests run it on
// virtual time (stands for libdispatch, mach_absolute_time and usleep).
class Dispatch {
public:
    static constexpr std::uint64_t kNanosecondsPerSecond = 1'000'000'000;

    virtual ~Dispatch() = default;

    // The main queue: the programs' user interface, observers, timers and callbacks.
    virtual DispatchQueue& mainQueue() = 0;
    // Runs the task on the main queue no earlier than delay from now (stands for dispatch_after).
    virtual DelayedTaskId after(std::uint64_t delayNanoseconds, Task task) = 0;
    // Cancels a delayed task that has not started; unknown or finished ids are ignored.
    virtual void cancel(DelayedTaskId id) = 0;
    // A serial queue of its own; it lives as long as its owner keeps it (stands for
    // dispatch_queue_create).
    virtual std::shared_ptr<DispatchQueue> createSerialQueue(const std::string& label) = 0;
    // A queue for blocking work off the main thread (stands for dispatch_get_global_queue).
    virtual DispatchQueue& backgroundQueue() = 0;
    // The monotonic clock in nanoseconds; never goes back (stands for mach_absolute_time).
    virtual std::uint64_t now() const = 0;
    // usleep: blocks the calling thread.
    virtual void sleep(std::uint64_t nanoseconds) = 0;
};

constexpr std::uint64_t milliseconds(std::uint64_t ms) { return ms * 1'000'000; }
constexpr std::uint64_t seconds(double s) { return static_cast<std::uint64_t>(s * 1e9); }

}  // namespace morvala
