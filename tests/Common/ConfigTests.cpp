/*
 * Checks a settings store that several programs share through one property list file, on a
 * simulated machine. Each store holds a dictionary in memory: a write that changes it saves the
 * whole dictionary and posts a note, and a delivered note makes a store merge the file into its
 * memory. Observers of values() hear the program's own writes, while observers of the store hear
 * what a merge brings. Notes wait in the machine's queue until runPending, which lets the tests
 * place a write before or after a merge.
 */
#include "Common/Config.h"

#include <gtest/gtest.h>

#include "Foundation/PropertyList.h"
#include "tests/Support/KeyRecorder.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/SimProgram.h"
#include "tests/Support/ValuePrinter.h"

namespace morvala {
namespace {

using test::KeyRecorder;
using test::kConfigPath;
using test::SimMachine;
using test::SimProgram;
using Calls = std::vector<std::string>;

const std::string kNote = std::string(test::kGroup) + ".config-updated";

// Reads the disk directly, past any store's memory. A missing file gives nil, so it cannot pass
// for the empty dictionary that a new store writes.
Value fileOn(const sim::SimFiles& files, const std::string& path = kConfigPath) {
    auto bytes = files.contents(path);
    if (!bytes) return Value();
    return PropertyList::decode(*bytes).value;
}

Value dictionaryOf(std::initializer_list<std::pair<const char*, Value>> entries) {
    Value d = Value::dictionary();
    for (const auto& [k, v] : entries) d.set(k, v);
    return d;
}

// A value that memory can hold but a property list cannot, used to make the encoding of a save
// fail.
struct Opaque final : ValueObject {
    std::string description() const override { return "opaque"; }
};

// ---- set-up

TEST(ConfigSetup, FindsTheGroupContainerAndCreatesAnEmptyFile) {
    SimMachine machine;
    test::LogCapture log;
    SimProgram a(machine);

    EXPECT_EQ(a.config.root(), std::string(test::kGroupContainer) + "/Library/Application Support/Morvala");
    EXPECT_EQ(a.config.path(), kConfigPath);
    EXPECT_EQ(a.config.note(), kNote);
    EXPECT_EQ(log.lines(), Calls{"Preferences: " + a.config.root()});
    EXPECT_TRUE(machine.files.folderExists(a.config.root()));
    const auto bytes = machine.files.contents(kConfigPath);
    ASSERT_TRUE(bytes);
    // The raw bytes are looked at as well as the decoded value, because the decoded value alone
    // would not show that the file is XML.
    EXPECT_NE(bytes->find("<plist version=\"1.0\">"), std::string::npos);
    EXPECT_EQ(fileOn(machine.files), Value::dictionary());
    EXPECT_EQ(a.config.values().dictionary(), Value::dictionary());
}

TEST(ConfigSetup, WithoutTheLookupTheContainerIsBesideTheSandboxedHome) {
    SimMachine machine;
    machine.files.setOffersGroupContainerLookup(false);
    // The part up to Library is kept and Group Containers with the group's name takes the place of
    // Containers/com.vostra.mvk.site/Data.
    machine.files.setHomeDirectory("/Users/u/Library/Containers/com.vostra.mvk.site/Data");
    SimProgram a(machine);
    EXPECT_EQ(a.config.root(), "/Users/u/Library/Group Containers/Q5ZK2RW8XM.com.vostra.mvk.site/Library/Application Support/Morvala");
}

TEST(ConfigSetup, SecondProgramFindsTheFileTheFirstCreated) {
    SimMachine machine;
    SimProgram a(machine);
    a.config.setValue("x", "Key");
    // The second store is made after the write and the queue is never run, so the value can only
    // come from reading the file at set-up, not from a merge.
    SimProgram b(machine);
    EXPECT_EQ(b.config.valueForKey("Key"), Value("x"));
}

// One way for set-up to fail: the program's entitlements, what the file system offers or refuses,
// and the exact log lines expected, in order.
struct SetupFailure {
    const char* name;
    Value entitlements;
    bool lookup;
    std::string home;
    bool refuseFolders;
    Calls log;
};

class ConfigSetupFailure : public testing::TestWithParam<SetupFailure> {};

TEST_P(ConfigSetupFailure, LogsAndLeavesAStoreWithoutFileOrValues) {
    const SetupFailure& c = GetParam();
    SimMachine machine;
    machine.files.setOffersGroupContainerLookup(c.lookup);
    machine.files.setHomeDirectory(c.home);
    machine.files.setRefusesFolders(c.refuseFolders);
    test::LogCapture log;
    SimProgram a(machine, c.entitlements);
    EXPECT_EQ(log.lines(), c.log);

    // After a failed set-up the store must still take calls without effect: writing, updating and
    // observing change no value, reach no observer, touch no file and post no note.
    KeyRecorder values;
    a.config.values().addObserver(values, "Key", ObservingOptionNew);
    a.config.setValue(1, "Key");
    a.config.update();
    EXPECT_TRUE(a.config.valueForKey("Key").isNil());
    EXPECT_TRUE(values.calls.empty());
    EXPECT_EQ(machine.files.writeCount(), 0);
    EXPECT_TRUE(machine.notifications.posted().empty());
}

// Takes any value, not just an array, so that a case can also give the entitlement a wrong type,
// such as a bare string.
Value groups(Value list) {
    Value entitlements = Value::dictionary();
    entitlements.set("com.apple.security.application-groups", list);
    return entitlements;
}

// Set-up logs this line once it knows the folder's path and before it creates the folder, which is
// why the FolderRefused case expects it ahead of the failure.
const std::string kPreferencesLine = std::string("Preferences: ") + test::kGroupContainer + "/Library/Application Support/Morvala";

// The cases go through set-up step by step: reading the group from the entitlements, finding its
// container, finding Library from the home directory when there is no lookup, and creating the
// folder. Each row passes the steps before the one it is to fail.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigSetupFailure,
    testing::Values(
        SetupFailure{"Unsigned", Value(), true, "/home/user", false, {"Unable to find group container"}},
        SetupFailure{"NoGroupEntitlement", Value::dictionary(), true, "/home/user", false, {"Unable to find group container"}},
        SetupFailure{"GroupsNotAnArray", groups(test::kGroup), true, "/home/user", false, {"Unable to find group container"}},
        SetupFailure{"GroupsEmpty", groups(Value::array()), true, "/home/user", false, {"Unable to find group container"}},
        SetupFailure{"NoContainerForTheGroup", sim::SimSignature::grantingGroup("other.group"), true, "/home/user", false,
                     {"Unable to find group container"}},
        SetupFailure{"HomeNotInALibrary", sim::SimSignature::grantingGroup(test::kGroup), false, "/home/user/a/b/c", false,
                     {"Unable to find Library directory of current user"}},
        SetupFailure{"FolderRefused", sim::SimSignature::grantingGroup(test::kGroup), true, "/home/user", true,
                     {kPreferencesLine, "Failed to create folder at '" + std::string(test::kGroupContainer) +
                                            "/Library/Application Support/Morvala'"}}),
    [](const auto& param) { return std::string(param.param.name); });

// Builds well-formed XML whose only fault is its depth: 2 levels give two opening and two closing
// array tags inside plist. The tests ask for 600, above the limit of 512 that the expected message
// names.
std::string nestedArrays(int levels) {
    std::string xml = "<plist version=\"1.0\">";
    for (int i = 0; i < levels; ++i) xml += "<array>";
    for (int i = 0; i < levels; ++i) xml += "</array>";
    return xml + "</plist>";
}

// A file that cannot be used is said once, with why and what to do, and left as it is.
TEST(ConfigSetup, ARefusedFileIsLoggedOnceWithTheReasonAndNeverOverwritten) {
    // The bytes of "no permission" are the same as those of "no property list", yet the reason
    // differs: a file that cannot be opened is reported as such, and its content plays no part.
    const struct {
        const char* name;
        std::string bytes;
        bool denied;
        std::string reason;
    } cases[] = {
        {"no property list", "not a property list", false, "the data is not a property list: syntax error at line 1"},
        {"invalid UTF-8", "<plist><dict><key>\xff</key><true/></dict></plist>", false,
         "the data is not a property list: not well-formed (invalid token) at line 1"},
        {"a date of the year 12000", "<plist><dict><key>D</key><date>12000-01-01T00:00:00Z</date></dict></plist>", false,
         "the property list holds a date that is not YYYY-MM-DDTHH:MM:SSZ of the years 1 to 9999"},
        {"no permission", "not a property list", true, "the file cannot be opened: Permission denied"},
        {"too deep", nestedArrays(600), false, "the property list is nested deeper than 512 levels"},
        {"no dictionary", PropertyList::encodeXML(Value::array()).bytes, false, "it holds no dictionary"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets its own machine, so that write counts, posted notes and log lines start
        // afresh.
        SimMachine machine;
        machine.files.putFile(kConfigPath, c.bytes);
        if (c.denied) machine.files.makeUnreadable(kConfigPath);
        test::LogCapture log;
        SimProgram b(machine);
        KeyRecorder store;
        b.config.addObserver(store, "Key", ObservingOptionNew);
        EXPECT_EQ(log.lines(), (Calls{kPreferencesLine, "The settings file '" + std::string(kConfigPath) + "' cannot be used because " +
                                                            c.reason +
                                                            "; settings will not be saved until it is repaired or removed and the "
                                                            "program is started again"}));

        // The value is dropped from memory too, not just kept off the disk: the read below gives
        // nil. The note is posted all the same, which is the one entry expected in posted().
        b.config.setValue(1, "Key");
        EXPECT_TRUE(b.config.valueForKey("Key").isNil());
        EXPECT_EQ(machine.files.contents(kConfigPath), c.bytes);
        EXPECT_EQ(machine.files.writeCount(), 0);
        EXPECT_EQ(machine.notifications.posted(), Calls{kNote});

        // Another program replaces the file; the store that found it unreadable still merges nothing.
        machine.files.putFile(kConfigPath, PropertyList::encodeXML(dictionaryOf({{"Key", 2}})).bytes);
        // The note from the setValue above is still queued, so this is where a merge could happen.
        // The file is readable by now, but the store stays unusable until the program starts
        // again.
        machine.dispatch.runPending();
        EXPECT_TRUE(b.config.valueForKey("Key").isNil());
        EXPECT_TRUE(store.calls.empty());
        EXPECT_EQ(log.lines().size(), 2u) << "said once";
    }
}

// Two programs start together: the other one's file appears between this one's look and its
// write. Set-up creates the file only when there is none, so the other's stays.
TEST(ConfigSetup, AFileAnotherProgramCreatesMeanwhileIsNotReplaced) {
    SimMachine machine;
    const std::string others = PropertyList::encodeXML(dictionaryOf({{"DarkMode", true}})).bytes;
    machine.files.createsConcurrently(kConfigPath, others);
    SimProgram a(machine);
    // Compared byte for byte, so a rewrite with the same settings in another layout would fail as
    // well.
    EXPECT_EQ(machine.files.contents(kConfigPath), others);
    EXPECT_EQ(a.config.valueForKey("DarkMode"), Value(true));
}

TEST(ConfigSetup, RemovesWhatInterruptedWritesLeftBeforeUsingTheFile) {
    SimMachine machine;
    SimProgram a(machine);
    EXPECT_EQ(machine.files.staleCleanups(), Calls{kConfigPath});
}

TEST(ConfigSetup, EveryUseOfTheProcessWideStoreGetsTheOneSetUpOnce) {
    // The store lives as long as the process, and so must its ports.
    static SimMachine machine;
    static sim::SimSignature signature(sim::SimSignature::grantingGroup(test::kGroup));
    static sim::SimSignature other(Value{});
    test::LogCapture log;
    // This has to be the first use of the process-wide store in the test process, since the log
    // line expected below is written only when the store is set up.
    Config& first = Config::instance({machine.files, signature, machine.notifications});
    // The second call passes a signature without entitlements. If it set the store up again, the
    // log would gain "Unable to find group container".
    Config& second = Config::instance({machine.files, other, machine.notifications});
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(Config::instance(), &first);
    EXPECT_EQ(log.lines(), Calls{kPreferencesLine});
}

// ---- reading

TEST(ConfigRead, SelfIsTheStoreAndKeyPathsResolveThroughIt) {
    SimMachine machine;
    SimProgram a(machine);
    // A setting stored under the name "self" must not hide the store itself, which key paths such
    // as self.Outer.inner start from.
    a.config.setValue("stored", "self");
    a.config.setValue(dictionaryOf({{"inner", 7}}), "Outer");

    EXPECT_EQ(a.config.valueForKey("self").object<Config>().get(), &a.config);
    EXPECT_EQ(a.config.valueForKeyPath("self.Outer.inner"), Value(7));
    EXPECT_EQ(a.config.valueForKeyPath("Outer.inner"), Value(7));
    EXPECT_TRUE(a.config.valueForKeyPath("Outer.missing.deeper").isNil());
}

// ---- writing and merging between two programs

class TwoPrograms : public testing::Test {
protected:
    // The machine comes first because both programs are built on it. They share its files, notes
    // and queue, and a creates the settings file that b then finds.
    SimMachine machine;
    SimProgram a{machine};
    SimProgram b{machine};
    KeyRecorder aStore, aValues, bStore, bValues;

    // Puts a separate recorder on each side and kind of observer, so a test can tell who heard a
    // change and by which way. Without the initial option the recorders start empty, so tests call
    // this after their preparatory writes.
    void observe(const std::string& key) {
        a.config.addObserver(aStore, key, ObservingOptionNew);
        a.config.values().addObserver(aValues, key, ObservingOptionNew);
        b.config.addObserver(bStore, key, ObservingOptionNew);
        b.config.values().addObserver(bValues, key, ObservingOptionNew);
    }
};

TEST_F(TwoPrograms, AWriteRunsTheOtherProgramsStoreObserversAndTheWritersValueObservers) {
    observe("DarkMode");
    a.config.setValue(true, "DarkMode");

    EXPECT_EQ(aValues.calls, Calls{"DarkMode=1"});
    EXPECT_EQ(fileOn(machine.files), dictionaryOf({{"DarkMode", true}}));
    EXPECT_TRUE(bStore.calls.empty()) << "delivery waits for the main queue";
    machine.dispatch.runPending();

    EXPECT_EQ(bStore.calls, Calls{"DarkMode=1"});
    EXPECT_EQ(b.config.valueForKey("DarkMode"), Value(true));
    // The writer's own note comes back to it as well, but the file then equals its memory, so its
    // store observers have nothing to hear.
    EXPECT_TRUE(aStore.calls.empty());
    EXPECT_TRUE(bValues.calls.empty());
    EXPECT_EQ(aValues.calls.size(), 1u);
}

TEST_F(TwoPrograms, AnEqualWriteStoresWritesAndPostsNothing) {
    a.config.setValue(1, "Count");
    machine.dispatch.runPending();
    // Taken after the first write has been merged by both programs, so that 1 is the held value on
    // either side and both writes below are equal ones.
    const int writes = machine.files.writeCount();
    observe("Count");

    a.config.setValue(true, "Count");  // numbers compare across kinds
    b.config.setValue(1, "Count");
    machine.dispatch.runPending();

    EXPECT_EQ(machine.files.writeCount(), writes);
    EXPECT_EQ(machine.notifications.posted().size(), 1u);
    EXPECT_TRUE(aValues.calls.empty());
    EXPECT_TRUE(bStore.calls.empty());
}

TEST_F(TwoPrograms, WritingNothingToAMissingKeyStillSavesAndPosts) {
    const int writes = machine.files.writeCount();
    a.config.setValue(Value(), "Missing");
    // Nil for a key that is not there does not count as an equal write, unlike a repeated value:
    // the file is saved and the note posted although no setting differs.
    EXPECT_EQ(machine.files.writeCount(), writes + 1);
    EXPECT_EQ(machine.notifications.posted(), Calls{kNote});
}

TEST_F(TwoPrograms, ARemovalReachesTheOtherProgramThroughTheMerge) {
    a.config.setValue("configure", "AgentCommand");
    machine.dispatch.runPending();
    observe("AgentCommand");

    b.config.setValue(Value(), "AgentCommand");
    machine.dispatch.runPending();

    EXPECT_EQ(aStore.calls, Calls{"AgentCommand=nil"});
    EXPECT_EQ(bValues.calls, Calls{"AgentCommand=nil"});
    // The key itself must be gone, which reading a nil value would not prove.
    EXPECT_FALSE(a.config.values().dictionary().contains("AgentCommand"));
    EXPECT_FALSE(fileOn(machine.files).contains("AgentCommand"));
}

TEST_F(TwoPrograms, ADefaultNeverSavedIsLostWhenMergingTheOtherProgramsWrite) {
    a.config.setValue("mine", "Kept");
    machine.dispatch.runPending();
    b.config.registerDefaults(dictionaryOf({{"ShowDockIcon", true}, {"Kept", "default"}}));
    EXPECT_EQ(machine.notifications.posted().size(), 1u) << "defaults are memory only";
    EXPECT_EQ(b.config.valueForKey("ShowDockIcon"), Value(true));
    EXPECT_EQ(b.config.valueForKey("Kept"), Value("mine")) << "held keys keep their values";
    observe("ShowDockIcon");

    // This saves Kept and SelectedTab, as a never held ShowDockIcon. When b merges, its dictionary
    // follows the file, so the default that only b's memory held is removed and reported as nil.
    a.config.setValue(1, "SelectedTab");
    machine.dispatch.runPending();

    EXPECT_EQ(bStore.calls, Calls{"ShowDockIcon=nil"});
    EXPECT_TRUE(b.config.valueForKey("ShowDockIcon").isNil());
}

TEST_F(TwoPrograms, ADefaultIsSavedWithTheProgramsNextWrite) {
    b.config.registerDefaults(dictionaryOf({{"OpenAtLogin", true}}));
    // A save writes the whole dictionary, not just the key being set, so the file gets OpenAtLogin
    // along with SelectedTab.
    b.config.setValue(2, "SelectedTab");
    machine.dispatch.runPending();
    EXPECT_EQ(a.config.valueForKey("OpenAtLogin"), Value(true));
}

TEST_F(TwoPrograms, TheLastWritersWholeDictionaryWins) {
    observe("LastConnectedDevice");
    a.config.setValue("aa-bb", "LastConnectedDevice");
    // At this point b does not know of LastConnectedDevice. Its save replaces the file that held
    // "aa-bb" with SelectedTab alone, and a then loses its own value in the merge.
    b.config.setValue(0, "SelectedTab");  // before b has merged a's write
    machine.dispatch.runPending();

    EXPECT_EQ(fileOn(machine.files), dictionaryOf({{"SelectedTab", 0}}));
    EXPECT_EQ(a.config.values().dictionary(), dictionaryOf({{"SelectedTab", 0}}));
    EXPECT_EQ(aStore.calls, Calls{"LastConnectedDevice=nil"});
    EXPECT_TRUE(bStore.calls.empty()) << "the file b merges is its own";
}

TEST_F(TwoPrograms, AMergeTellsEachChangedKeyOnceAndLeavesEqualKeysAlone) {
    a.config.setValue(1, "Same");
    a.config.setValue(1, "Changed");
    machine.dispatch.runPending();
    observe("Same");
    observe("Changed");
    observe("Added");
    // Kept to check identity later: whoever holds the dictionary from before a merge sees the
    // merged settings in it.
    const Value held = a.config.values().dictionary();

    machine.files.putFile(kConfigPath, PropertyList::encodeXML(dictionaryOf({{"Same", 1}, {"Changed", 2}, {"Added", "x"}})).bytes);
    // The file was replaced without a note, so the merge is asked for directly.
    a.config.update();

    // Changed keys are told in sorted order, not in the order in which they were observed: Added
    // comes before Changed, and the equal key Same is left out.
    EXPECT_EQ(aStore.calls, (Calls{"Added=x", "Changed=2"}));
    EXPECT_TRUE(aValues.calls.empty());
    EXPECT_TRUE(held.isSameContainer(a.config.values().dictionary())) << "merged in place";
}

// Clears a command as soon as a merge brings it, as the preferences program does when active.
struct CommandClearer final : Observer {
    explicit CommandClearer(Config& store) : config(store) {}
    void observeValueForKeyPath(const std::string& keyPath, const Observable&, const Change& change) override {
        // The copy is needed because merges and writes change this same dictionary in place.
        // Without it the entry would lose AgentCommand as soon as the next line clears it.
        seen.push_back(config.values().dictionary().copy());
        // A removal arrives as nil and is not answered with another write, which would save and
        // post again.
        if (change.newValue.isString()) config.setValue(Value(), keyPath);
    }
    Config& config;
    std::vector<Value> seen;
};

TEST_F(TwoPrograms, AnObserverThatWritesDuringAMergeKeepsTheRestOfThatMerge) {
    CommandClearer clearer(b.config);
    b.config.addObserver(clearer, "AgentCommand", ObservingOptionNew);
    KeyRecorder consent;
    b.config.addObserver(consent, "UseMetricore", ObservingOptionNew);

    // "AgentCommand" sorts before the consent keys, so its observer runs first.
    a.config.setValue(true, "UseMetricore");
    a.config.setValue(true, "UseMetricoreAsked");
    a.config.setValue("configure", "AgentCommand");
    // The merge has to put every key in place before it calls an observer. The clearer's write
    // saves b's whole dictionary, so consent keys not yet merged at that moment would be missing
    // from the file and then be lost in both programs.
    machine.dispatch.runPending();

    const Value answered = dictionaryOf({{"UseMetricore", true}, {"UseMetricoreAsked", true}});
    EXPECT_EQ(fileOn(machine.files), answered);
    EXPECT_EQ(a.config.values().dictionary(), answered);
    EXPECT_EQ(b.config.values().dictionary(), answered);
    // The file already holds all three of a's writes when the first note is delivered, so one
    // merge brings everything and the later notes find no command.
    ASSERT_EQ(clearer.seen.size(), 1u);
    EXPECT_EQ(clearer.seen[0], dictionaryOf({{"UseMetricore", true}, {"UseMetricoreAsked", true}, {"AgentCommand", "configure"}}))
        << "the observer sees the whole merge";
    EXPECT_EQ(consent.calls, Calls{"UseMetricore=1"}) << "later keys are still told, once";
}

TEST_F(TwoPrograms, StoreObserversWithTheInitialOptionHearTheCurrentValueAtOnce) {
    a.config.setValue("dev", "Devices");
    machine.dispatch.runPending();
    b.config.addObserver(bStore, "Devices", ObservingOptionNew | ObservingOptionInitial);
    b.config.values().addObserver(bValues, "Missing", ObservingOptionNew | ObservingOptionInitial);
    // The queue has not run since the observers were added: the initial call comes from within
    // addObserver, and a missing key is told as nil.
    EXPECT_EQ(bStore.calls, Calls{"Devices=dev"});
    EXPECT_EQ(bValues.calls, Calls{"Missing=nil"});
}

TEST_F(TwoPrograms, ARefusedWriteIsKeptInMemoryUntilTheWriterMergesTheOldFile) {
    observe("Key");
    machine.files.setRefusesWrites(true);
    a.config.setValue(5, "Key");
    EXPECT_EQ(a.config.valueForKey("Key"), Value(5));
    EXPECT_EQ(fileOn(machine.files), Value::dictionary());
    // The note goes out even though the save was refused, and it is this note that later makes the
    // writer merge.
    EXPECT_EQ(machine.notifications.posted(), Calls{kNote});

    machine.dispatch.runPending();
    EXPECT_TRUE(bStore.calls.empty()) << "nothing new in the file";
    // Memory holds Key as 5 while the file is still an empty dictionary, so the merge removes the
    // key and the unsaved value is gone.
    EXPECT_EQ(aStore.calls, Calls{"Key=nil"}) << "the writer's own merge follows the file";
}

TEST_F(TwoPrograms, AValueWithoutPropertyListFormFailsTheWholeWrite) {
    a.config.setValue(1, "Saved");
    const auto before = machine.files.contents(kConfigPath);
    // Each save encodes the whole dictionary, so one value that cannot be encoded stops the save
    // of all the others. The previous file stays byte for byte, with Saved in it.
    a.config.setValue(Value(std::shared_ptr<ValueObject>(std::make_shared<Opaque>())), "Object");
    EXPECT_EQ(machine.files.contents(kConfigPath), before);
}

// XML cannot hold most control characters: such a value fails the write, said in the log,
// instead of a file that no other reader takes.
TEST_F(TwoPrograms, TextTheFileCannotHoldFailsTheWholeWriteWithALogLine) {
    a.config.setValue(1, "Saved");
    const auto before = machine.files.contents(kConfigPath);
    test::LogCapture log;
    // The bell character is valid in a string in memory but not in XML 1.0, so the failure only
    // shows when the dictionary is encoded.
    a.config.setValue("bell\x07", "Title");
    EXPECT_EQ(machine.files.contents(kConfigPath), before);
    EXPECT_EQ(log.lines(), Calls{"Failed to save the settings to '" + std::string(kConfigPath) +
                                 "': A text holds a character that an XML property list cannot hold."});
}

// A file from outside that cannot be used changes nothing, and the merge says why.
TEST_F(TwoPrograms, AFileFromOutsideThatCannotBeUsedIsNotMergedAndTheMergeSaysWhy) {
    const struct {
        const char* name;
        std::string bytes;
        std::string reason;
    } cases[] = {
        {"garbage", "garbage", "the data is not a property list: syntax error at line 1"},
        {"no dictionary", PropertyList::encodeXML(Value::array()).bytes, "it holds no dictionary"},
        {"too deep", nestedArrays(600), "the property list is nested deeper than 512 levels"},
        {"a fraction of a second", "<plist><dict><key>D</key><date>2020-01-01T07:08:09.25Z</date></dict></plist>",
         "the property list holds a date that is not YYYY-MM-DDTHH:MM:SSZ of the years 1 to 9999"},
    };
    // Both programs hold 1 before the file is spoiled, which shows below that a failed merge keeps
    // the old value instead of clearing it.
    a.config.setValue(1, "Key");
    machine.dispatch.runPending();
    observe("Key");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        machine.files.putFile(kConfigPath, c.bytes);
        test::LogCapture log;
        // The same store goes through all the cases: a failed merge does not shut it down as an
        // unusable file at set-up does, so each new bad file is read and reported again.
        b.config.update();
        EXPECT_EQ(b.config.valueForKey("Key"), Value(1));
        EXPECT_TRUE(bStore.calls.empty());
        EXPECT_EQ(log.lines(), Calls{"The settings file '" + std::string(kConfigPath) + "' was not merged because " + c.reason});
    }
}

}  // namespace
}  // namespace morvala
