/*
 * Runs tasks from one map ordered by due time and then by submission number, whichever queue they
 * were handed to. The queues and after() go through submit(), which only stores; runPending() is
 * the one place that calls tasks, and advance() and runNext() move the clock before they rely on
 * it. Queues hold a reference to the simulation, so it must still exist when they are used.
 */
#include "Platform/Sim/SimDispatch.h"

#include <algorithm>

namespace morvala::sim {

class SimDispatch::Queue final : public DispatchQueue {
public:
    Queue(SimDispatch& owner, std::string label) : owner_(owner), label_(std::move(label)) {}
    // Id 0 marks a task that cancel() cannot reach.
    void async(Task task) override { owner_.submit(owner_.now_, label_, std::move(task), 0); }
    const std::string& label() const override { return label_; }

private:
    SimDispatch& owner_;
    std::string label_;
};

namespace {

// A serial queue handed to its owner; it forwards to the simulation, which may outlive it.
class SharedQueue final : public DispatchQueue {
public:
    explicit SharedQueue(std::unique_ptr<DispatchQueue> inner) : inner_(std::move(inner)) {}
    void async(Task task) override { inner_->async(std::move(task)); }
    const std::string& label() const override { return inner_->label(); }

private:
    std::unique_ptr<DispatchQueue> inner_;
};

}  // namespace

SimDispatch::SimDispatch()
    : main_(std::make_unique<Queue>(*this, "main")),
      background_(std::make_unique<Queue>(*this, "background")) {}

SimDispatch::~SimDispatch() = default;

DispatchQueue& SimDispatch::mainQueue() { return *main_; }
DispatchQueue& SimDispatch::backgroundQueue() { return *background_; }

DelayedTaskId SimDispatch::after(std::uint64_t delayNanoseconds, Task task) {
    const DelayedTaskId id = nextId_++;
    submit(now_ + delayNanoseconds, main_->label(), std::move(task), id);
    return id;
}

void SimDispatch::cancel(DelayedTaskId id) {
    // Tasks from async() carry id 0, so without this check cancel(0) would erase the first of
    // them.
    if (id == 0) return;
    for (auto it = tasks_.begin(); it != tasks_.end(); ++it) {
        if (it->second.id == id) {
            tasks_.erase(it);
            return;
        }
    }
}

std::shared_ptr<DispatchQueue> SimDispatch::createSerialQueue(const std::string& label) {
    createdLabels_.push_back(label);
    return std::make_shared<SharedQueue>(std::make_unique<Queue>(*this, label));
}

void SimDispatch::submit(std::uint64_t due, const std::string& label, Task task, DelayedTaskId id) {
    // The sequence number keeps keys unique, so tasks due at the same time never displace each
    // other.
    tasks_.emplace(std::make_tuple(due, sequence_++), Entry{label, std::move(task), id});
}

std::size_t SimDispatch::runPending() {
    std::size_t ran = 0;
    // Reads the first entry and the clock afresh each round, so a task that becomes due because
    // another one slept runs in the same call.
    while (!tasks_.empty() && std::get<0>(tasks_.begin()->first) <= now_) {
        // Taken out before it runs, so the task can submit or cancel others without disturbing the
        // loop.
        auto node = tasks_.extract(tasks_.begin());
        // Saved because a task may itself call runPending(); the outer label must return
        // afterwards.
        const std::string previous = currentLabel_;
        currentLabel_ = node.mapped().label;
        node.mapped().task();
        currentLabel_ = previous;
        ++ran;
    }
    return ran;
}

void SimDispatch::advance(std::uint64_t nanoseconds) {
    // Fixed before anything runs, so time that a task sleeps counts toward the advance instead of
    // adding to it.
    const std::uint64_t target = now_ + nanoseconds;
    runPending();
    while (!tasks_.empty() && std::get<0>(tasks_.begin()->first) <= target) {
        // A task that slept may already have carried the clock past the next due time.
        now_ = std::max(now_, std::get<0>(tasks_.begin()->first));
        runPending();
    }
    // A sleep beyond the target stands: from 100, advance(50) with a task that sleeps 80 at once
    // ends at 180, not 150.
    now_ = std::max(now_, target);
}

bool SimDispatch::runNext() {
    if (tasks_.empty()) return false;
    now_ = std::max(now_, std::get<0>(tasks_.begin()->first));
    runPending();
    return true;
}

}  // namespace morvala::sim
