#include "Platform/Linux/Process/ThreadDispatch.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <filesystem>
#include <future>
#include <iterator>
#include <string>
#include <utility>

namespace morvala::lnx {
namespace {

TEST(ThreadDispatch, MainQueueRunsTasksInDueOrderOnTheRunningThread) {
    ThreadDispatch d;
    std::vector<std::string> ran;
    const auto mainThread = std::this_thread::get_id();
    bool allOnMain = true;
    auto record = [&](std::string name) {
        return [&, name] {
            allOnMain = allOnMain && std::this_thread::get_id() == mainThread;
            ran.push_back(name);
        };
    };
    d.after(milliseconds(30), record("late"));
    d.after(milliseconds(10), record("early"));
    auto cancelled = d.after(milliseconds(20), record("cancelled"));
    d.cancel(cancelled);
    d.mainQueue().async(record("now"));
    // Due after the last recorded task, so the others have had their turn when run() returns.
    d.after(milliseconds(40), [&] { d.stop(); });
    d.run();
    EXPECT_EQ(ran, (std::vector<std::string>{"now", "early", "late"}));
    EXPECT_TRUE(allOnMain);
}

TEST(ThreadDispatch, SerialQueueKeepsOrderOffTheMainThread) {
    ThreadDispatch d;
    auto queue = d.createSerialQueue("event-processor");
    std::vector<int> order;
    std::promise<std::thread::id> worker;
    for (int i = 0; i < 100; ++i) queue->async([&order, i] { order.push_back(i); });
    // Queued behind the 100 numbers, this task also marks their end: once the future is ready,
    // `order` can be read without a lock.
    queue->async([&] { worker.set_value(std::this_thread::get_id()); });
    auto id = worker.get_future().get();
    EXPECT_NE(id, std::this_thread::get_id());
    std::vector<int> expected(100);
    for (int i = 0; i < 100; ++i) expected[i] = i;
    EXPECT_EQ(order, expected);
}

// The thread started ahead becomes the next queue's, named after its label; the queue after
// that starts a thread of its own.
TEST(ThreadDispatch, ASerialQueueStartedAheadRunsOnTheThreadStartedForIt) {
    ThreadDispatch d;
    auto threadOf = [](DispatchQueue& queue) {
        std::promise<std::pair<std::thread::id, std::string>> ran;
        queue.async([&ran] {
            char name[16] = {};
            pthread_getname_np(pthread_self(), name, sizeof name);
            ran.set_value({std::this_thread::get_id(), name});
        });
        return ran.get_future().get();
    };
    d.startNextSerialQueue();
    // The process's threads.
    const auto tasks = [] {
        const std::filesystem::directory_iterator all("/proc/self/task");
        return std::distance(begin(all), end(all));
    };
    const int started = tasks();
    auto first = d.createSerialQueue("event-processor");
    EXPECT_EQ(tasks(), started) << "the queue takes the thread started ahead";
    const auto [firstThread, firstName] = threadOf(*first);
    EXPECT_EQ(firstName, "event-processor");
    auto second = d.createSerialQueue("a-longer-label-than-fits");
    EXPECT_EQ(tasks(), started + 1);
    const auto [secondThread, secondName] = threadOf(*second);
    EXPECT_NE(secondThread, firstThread);
    EXPECT_EQ(secondName, "a-longer-label-");
}

TEST(ThreadDispatch, TasksPostedFromOtherThreadsReachTheMainQueue) {
    ThreadDispatch d;
    int value = 0;
    // stop() follows the write in the same task, so run() is not told to return before `value` is
    // set.
    d.backgroundQueue().async([&] { d.mainQueue().async([&] { value = 42; d.stop(); }); });
    d.run();
    EXPECT_EQ(value, 42);
}

TEST(ThreadDispatch, ClockNeverGoesBackAndSleepWaits) {
    ThreadDispatch d;
    const auto before = d.now();
    d.sleep(milliseconds(2));
    EXPECT_GE(d.now() - before, milliseconds(2));
}

}  // namespace
}  // namespace morvala::lnx
