/*
 * Pins down the order and the times at which the simulated dispatcher runs tasks, on a virtual
 * clock that moves with advance and with a task's sleep.
 */
#include "Platform/Sim/SimDispatch.h"

#include <gtest/gtest.h>

namespace morvala::sim {
namespace {

TEST(SimDispatch, DelayedTasksRunAtTheirVirtualTimeInOrder) {
    SimDispatch d;
    const std::uint64_t start = d.now();
    std::vector<std::pair<std::string, std::uint64_t>> ran;
    // Submitted first but due last: the order must come from the due times, not from the calls.
    d.after(seconds(1.0), [&] { ran.emplace_back("1s", d.now() - start); });
    d.after(milliseconds(300), [&] { ran.emplace_back("300ms", d.now() - start); });
    d.mainQueue().async([&] { ran.emplace_back("now", d.now() - start); });
    d.advance(milliseconds(500));
    EXPECT_EQ(ran, (std::vector<std::pair<std::string, std::uint64_t>>{{"now", 0}, {"300ms", milliseconds(300)}}));
    // Brings the clock to exactly 1 s; a task due at the very end of the step still runs.
    d.advance(milliseconds(500));
    ASSERT_EQ(ran.size(), 3u);
    EXPECT_EQ(ran[2], (std::pair<std::string, std::uint64_t>{"1s", seconds(1.0)}));
    EXPECT_EQ(d.now() - start, seconds(1.0));
}

TEST(SimDispatch, CancelledTasksNeverRun) {
    SimDispatch d;
    bool ran = false;
    auto id = d.after(seconds(1.0), [&] { ran = true; });
    d.cancel(id);
    // A second cancel of the same id and a cancel of 0 must both be accepted without effect.
    d.cancel(id);
    d.cancel(0);
    d.advance(seconds(2.0));
    EXPECT_FALSE(ran);
}

TEST(SimDispatch, SleepInsideATaskDelaysLaterTasksButMovesTheClock) {
    SimDispatch d;
    const std::uint64_t start = d.now();
    std::vector<std::uint64_t> times;
    d.mainQueue().async([&] {
        d.sleep(milliseconds(40));
        times.push_back(d.now() - start);
    });
    // Due at 10 ms, but the task before it sleeps until 40 ms, so this one runs late, at 40.
    d.after(milliseconds(10), [&] { times.push_back(d.now() - start); });
    d.advance(milliseconds(100));
    EXPECT_EQ(times, (std::vector<std::uint64_t>{milliseconds(40), milliseconds(40)}));
}

TEST(SimDispatch, SerialQueuesRunInSubmissionOrderAndKnowTheirLabel) {
    SimDispatch d;
    auto queue = d.createSerialQueue("event-processor");
    std::vector<std::string> ran;
    queue->async([&] { ran.push_back("a@" + d.currentQueueLabel()); });
    d.mainQueue().async([&] { ran.push_back("main"); });
    queue->async([&] { ran.push_back("b@" + d.currentQueueLabel()); });
    // Submitting runs nothing; runPending then takes the three tasks in the order submitted,
    // across both queues.
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(d.runPending(), 3u);
    EXPECT_EQ(ran, (std::vector<std::string>{"a@event-processor", "main", "b@event-processor"}));
    EXPECT_EQ(d.createdQueueLabels(), std::vector<std::string>{"event-processor"});
}

}  // namespace
}  // namespace morvala::sim
