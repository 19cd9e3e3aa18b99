/*
 * Checks the request and reply exchange between two programs over simulated message ports.
 * interop_setup makes an Interop the server on its name; interop_request adds the command to the
 * caller's dictionary, sends it as a property list and reports 0 or an error code. On the serving
 * side interop_receive decodes the bytes, passes a dictionary to the handler and answers with an
 * echo in XML. The tests cover the echo, the failures on the way and what each leaves in the
 * caller's dictionary. Some call interop_receive directly or use a bare port, to send bytes that
 * interop_request would not produce.
 */
#include "Common/Interop.h"

#include <gtest/gtest.h>

#include <vector>

#include "Foundation/PropertyList.h"
#include "Platform/Sim/SimDispatch.h"
#include "Platform/Sim/SimMessagePorts.h"
#include "tests/Support/ValuePrinter.h"

namespace morvala {
namespace {

Data bytesOf(const std::string& s) { return Data(s.begin(), s.end()); }

Value connectArguments(const std::string& address) {
    Value dict = Value::dictionary();
    dict.set("device", address);
    return dict;
}

// An agent and a preferences program on one simulated machine.
class InteropTest : public ::testing::Test {
protected:
    // The order matters: ports is built on dispatch and both Interop objects on ports, and
    // destruction runs the other way round.
    sim::SimDispatch dispatch;
    sim::SimMessagePorts ports{dispatch};
    Interop agent{ports, "test.interop"};
    Interop preferences{ports, "test.interop"};
    std::vector<Value> received;

    // Tests call this only when they want a server, so without it the name is unclaimed. A failed
    // ASSERT here leaves just this helper, and the test goes on.
    void serve() {
        ASSERT_EQ(interop_setup(agent, [this](const Value& request) { received.push_back(request); }), 0);
    }
};

TEST_F(InteropTest, ConnectIsHandledAndEchoedAndTheCallersDictionaryEndsAsItBegan) {
    serve();
    Value dict = connectArguments("00-11-22-33-44-55");
    // A plain copy of a Value shares its dictionary and would change along with dict, so the
    // comparison needs a deep copy.
    const Value before = dict.deepCopy();

    EXPECT_EQ(interop_request(preferences, "connect", &dict), 0);

    EXPECT_EQ(dict, before);
    ASSERT_EQ(received.size(), 1u);
    Value expected = before.deepCopy();
    expected.set("command", "connect");
    EXPECT_EQ(received[0], expected);
}

// A failed lookup gives -1 and is not remembered, so the same Interop reaches a server that starts
// later. Only the second request arrives; the first is not queued for it.
TEST_F(InteropTest, WithoutAServerTheRequestFailsAndTheNextOneLooksAgain) {
    Value dict = connectArguments("A");
    EXPECT_EQ(interop_request(preferences, "connect", &dict), -1);
    serve();
    Value again = connectArguments("A");
    EXPECT_EQ(interop_request(preferences, "connect", &again), 0);
    EXPECT_EQ(received.size(), 1u);
}

TEST_F(InteropTest, TheReplyRepeatsTheRequestWhateverTheHandlerDoesToItsCopy) {
    ASSERT_EQ(interop_setup(agent, [](const Value& request) {
                  Value mine = request;
                  // Copying a Value shares its dictionary, so these writes touch the request that
                  // was handed in. The caller must still get back device A and no extra key.
                  mine.set("device", "changed");
                  mine.set("extra", 1);
              }),
              0);
    Value dict = connectArguments("A");
    EXPECT_EQ(interop_request(preferences, "connect", &dict), 0);
    EXPECT_EQ(dict, connectArguments("A"));
}

// The name belongs to the first server. The second setup returns -1, and its handler is not called
// for the request that follows.
TEST_F(InteropTest, ASecondServerOnTheNameFailsAndTheFirstKeepsServing) {
    serve();
    Interop second{ports, "test.interop"};
    int secondCalls = 0;
    EXPECT_EQ(interop_setup(second, [&](const Value&) { ++secondCalls; }), -1);

    Value dict = Value::dictionary();
    EXPECT_EQ(interop_request(preferences, "disconnect", &dict), 0);
    EXPECT_EQ(received.size(), 1u);
    EXPECT_EQ(secondCalls, 0);
}

TEST_F(InteropTest, ABusyServerGivesAReceiveTimeoutAfterOneSecondAndTheDictionaryKeepsCommand) {
    serve();
    // The port still exists but does not answer, which is why the result is -2 and not the -1 of a
    // missing server.
    ports.setAnswering("test.interop", false);
    Value dict = connectArguments("A");
    const std::uint64_t start = dispatch.now();

    EXPECT_EQ(interop_request(preferences, "connect", &dict), -2);

    // Time is read from the simulated dispatch, so the timeout can be compared exactly.
    EXPECT_EQ(dispatch.now() - start, seconds(1.0));
    EXPECT_EQ(dict["command"], Value("connect"));
}

// The remote port is kept: once the agent has gone, a new agent is not reached.
TEST_F(InteropTest, AfterTheAgentEndsTheKeptPortStaysInvalidEvenForANewAgent) {
    {
        Interop first{ports, "test.interop"};
        ASSERT_EQ(interop_setup(first, [](const Value&) {}), 0);
        Value dict = Value::dictionary();
        // This request makes preferences look up the port and keep it. Without it, the request
        // below would find the new agent and succeed. The end of the block destroys the first
        // agent, which frees the name for serve().
        ASSERT_EQ(interop_request(preferences, "disconnect", &dict), 0);
    }
    serve();
    Value dict = Value::dictionary();
    EXPECT_EQ(interop_request(preferences, "disconnect", &dict), -3);
    EXPECT_TRUE(received.empty());
}

TEST_F(InteropTest, AValueWithoutPropertyListFormIsNotSent) {
    serve();
    Value dict = connectArguments("A");
    dict.set("device", Value::array());
    // Puts a nil inside the array under device. Nil has no property list form even when nested, so
    // encoding fails and nothing is sent.
    dict.mutableDictionary()["device"].append(Value());
    EXPECT_EQ(interop_request(preferences, "connect", &dict), kPropertyListWriteInvalidError);
    EXPECT_TRUE(received.empty());
}

// A reply of nullopt stands for a server that answers without data; result is the code
// interop_request must then return.
struct RawReply {
    const char* name;
    std::optional<Data> reply;
    std::int32_t result;
};

class InteropRawReplyTest : public ::testing::TestWithParam<RawReply> {};

// A server that answers with something other than the echo.
TEST_P(InteropRawReplyTest, ReplyIsMergedOnlyWhenItIsADictionary) {
    sim::SimDispatch dispatch;
    sim::SimMessagePorts ports{dispatch};
    // A bare port takes the place of interop_setup, so the case and not the echo decides the reply
    // bytes.
    const auto server = ports.createLocal("test.raw", [](std::int32_t, const Data&) { return GetParam().reply; });
    Interop preferences{ports, "test.raw"};
    Value dict = connectArguments("A");

    EXPECT_EQ(interop_request(preferences, "connect", &dict), GetParam().result);
    // The command stays in the dictionary in all three cases, even for the missing reply that
    // counts as success with 0. Only the echo was seen to restore the dictionary.
    EXPECT_EQ(dict["command"], Value("connect"));
}

// A well-formed property list holding just the text "x" gives the same error as the truncated XML,
// so callers cannot tell the two apart.
INSTANTIATE_TEST_SUITE_P(Cases, InteropRawReplyTest,
                         ::testing::Values(RawReply{"NoData", std::nullopt, 0},
                                           RawReply{"Garbage", bytesOf("<plist><dict><key>"), kPropertyListReadCorruptError},
                                           RawReply{"NotADictionary", bytesOf(PropertyList::encodeXML(Value("x")).bytes),
                                                    kPropertyListReadCorruptError}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(InteropTest, ReceiveAnswersNothingForEmptyOrUndecodableDataAndSaysWhyOnStandardError) {
    serve();
    EXPECT_EQ(interop_receive(agent, Data{}), std::nullopt);
    ::testing::internal::CaptureStderr();
    // Capturing began after the empty call, so the expected line belongs to this call alone.
    EXPECT_EQ(interop_receive(agent, bytesOf("not a property list")), std::nullopt);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "CFPropertyListCreateWithData(): 3840\n");
    EXPECT_TRUE(received.empty());
}

// The array holding "connect" decodes well, so it is echoed, but the handler is spared anything
// that is not a dictionary.
TEST_F(InteropTest, ARequestThatIsNoDictionaryIsEchoedWithoutReachingTheHandler) {
    serve();
    const std::string request = PropertyList::encodeXML(Value(Array{Value("connect")})).bytes;
    const std::optional<Data> reply = interop_receive(agent, bytesOf(request));
    ASSERT_TRUE(reply);
    EXPECT_EQ(PropertyList::decode(*reply).value, Value(Array{Value("connect")}));
    EXPECT_TRUE(received.empty());
}

// The reply's format does not follow the request's: binary comes in, XML goes out, and the decoded
// contents are equal.
TEST_F(InteropTest, BinaryRequestsAreAnsweredAsXML) {
    serve();
    Value request = connectArguments("A");
    request.set("command", "connect");
    const std::optional<Data> reply = interop_receive(agent, bytesOf(PropertyList::encodeBinary(request).bytes));
    ASSERT_TRUE(reply);
    EXPECT_EQ(std::string(reply->begin(), reply->begin() + 5), "<?xml");
    EXPECT_EQ(PropertyList::decode(*reply).value, request);
}

using InteropDeathTest = InteropTest;

// GoogleTest runs suites whose names end in DeathTest before the others. The pattern is looked for
// in the standard error of the dying child process, so rewording the checked condition would break
// this test.
TEST_F(InteropDeathTest, ACommandAndADictionaryAreRequired) {
    Value dict = Value::dictionary();
    EXPECT_DEATH(interop_request(preferences, nullptr, &dict), "command && dict");
    EXPECT_DEATH(interop_request(preferences, "connect", nullptr), "command && dict");
}

}  // namespace
}  // namespace morvala
