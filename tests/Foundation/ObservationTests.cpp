/*
 * Exercises key observation with a small observable store and an observer that records its calls
 * as text. Setting a key stores the value and then announces the key; the tests check who is told,
 * in what order and with which value.
 */
#include "Foundation/Observation.h"

#include <gtest/gtest.h>

#include "tests/Support/LogCapture.h"

namespace morvala {
namespace {

class Settings final : public Observable {
public:
    Value valueForKey(const std::string& key) const override { return values[key]; }
    void set(const std::string& key, Value v) {
        // Stored before the announcement, so valueForKey already gives the new value when
        // observers are told.
        values.set(key, v);
        didChangeValueForKey(key);
    }
    Value values = Value::dictionary();
};

struct Recorder final : Observer {
    void observeValueForKeyPath(const std::string& keyPath, const Observable&, const Change& change) override {
        calls.push_back(keyPath + "=" + (change.newValue.isNil() ? "nil" : change.newValue.description()));
        if (onCall) onCall();
    }
    std::vector<std::string> calls;
    std::function<void()> onCall;
};

TEST(Observation, InitialOptionCallsAtOnceThenEveryChangeOfThatKey) {
    Settings s;
    s.values.set("A", 1);
    Recorder r;
    s.addObserver(r, "A", ObservingOptionNew | ObservingOptionInitial);
    s.addObserver(r, "B", ObservingOptionNew);
    s.set("A", 2);
    s.set("C", 3);
    s.values.remove("B");
    s.set("B", Value());
    // C has no observer and leaves no entry; B reports nil although it held no value before.
    EXPECT_EQ(r.calls, (std::vector<std::string>{"A=1", "A=2", "B=nil"}));
}

TEST(Observation, ObserversRemovedWhileBeingToldAreNotCalledAgain) {
    Settings s;
    Recorder first, second;
    // first was registered earlier, so it removes second before second's turn in the same round.
    first.onCall = [&] { s.removeObserver(second, "A"); };
    s.addObserver(first, "A", ObservingOptionNew);
    s.addObserver(second, "A", ObservingOptionNew);
    s.set("A", 1);
    EXPECT_EQ(first.calls.size(), 1u);
    EXPECT_TRUE(second.calls.empty());
}

TEST(Observation, UnhandledKeyPathsAreLogged) {
    test::LogCapture capture;
    Settings s;
    Observer base;
    s.addObserver(base, "Unknown", ObservingOptionNew);
    s.set("Unknown", "x");
    EXPECT_EQ(capture.lines(), std::vector<std::string>{"Unknown: {\n    kind = 1;\n    new = x;\n}"});
}

}  // namespace
}  // namespace morvala
