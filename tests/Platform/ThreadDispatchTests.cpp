/*
 * Checks ThreadDispatch with real threads and real time: the order of tasks, the thread they run
 * on, and the hand-over from one queue to another. Where the main queue is tested, the test's own
 * thread serves it, so run() blocks until a task calls stop().
 */
#include "Platform/Linux/Process/ThreadDispatch.h"

#include <gtest/gtest.h>

#include <future>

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
