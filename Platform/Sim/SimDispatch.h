#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "Platform/Dispatch.h"

namespace morvala::sim {

// Deterministic queues on virtual time. Nothing runs until the test says so: runPending() runs
// every task that is due now, on every queue, in the order the tasks became due (ties in
// submission order); advance() moves the clock forward, running each delayed task at its time.
// sleep() moves the clock too, as a blocked thread lets time pass, without running anything.
class SimDispatch final : public Dispatch {
public:
    SimDispatch();
    ~SimDispatch() override;

    DispatchQueue& mainQueue() override;
    DelayedTaskId after(std::uint64_t delayNanoseconds, Task task) override;
    void cancel(DelayedTaskId id) override;
    std::shared_ptr<DispatchQueue> createSerialQueue(const std::string& label) override;
    DispatchQueue& backgroundQueue() override;
    std::uint64_t now() const override { return now_; }
    void sleep(std::uint64_t nanoseconds) override { now_ += nanoseconds; }

    // Runs everything due now (including tasks that those tasks submit for now); returns how many ran.
    std::size_t runPending();
    // Moves the clock forward by the delay, running each task at its due time.
    void advance(std::uint64_t nanoseconds);
    void advanceSeconds(double s) { advance(seconds(s)); }
    // Advances to the next due task and runs what is due then; false when nothing is scheduled.
    bool runNext();
    std::size_t pendingCount() const { return tasks_.size(); }
    // Labels of serial queues created so far, in creation order.
    const std::vector<std::string>& createdQueueLabels() const { return createdLabels_; }
    // The label of the queue whose task is running, empty outside a task.
    const std::string& currentQueueLabel() const { return currentLabel_; }

private:
    class Queue;
    friend class Queue;
    void submit(std::uint64_t due, const std::string& label, Task task, DelayedTaskId id);

    struct Entry {
        std::string label;
        Task task;
        DelayedTaskId id;
    };
    std::uint64_t now_ = 1'000'000;  // non-zero, as a real monotonic clock is
    std::uint64_t sequence_ = 0;
    DelayedTaskId nextId_ = 1;
    std::map<std::tuple<std::uint64_t, std::uint64_t>, Entry> tasks_;  // (due, sequence)
    std::unique_ptr<Queue> main_;
    std::unique_ptr<Queue> background_;
    std::vector<std::string> createdLabels_;
    std::string currentLabel_;
};

}  // namespace morvala::sim
