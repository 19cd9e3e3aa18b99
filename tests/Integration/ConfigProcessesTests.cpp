/*
 * Runs two peer programs against one Config.plist and checks what each sees of the other's writes,
 * and what ends up on disk. The tests send commands to a peer's standard input and read its
 * answers line by line. Both peers get the same home, configuration folder and session bus, all
 * private to the test.
 */
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "Foundation/PropertyList.h"
#include "tests/Support/ChildProcess.h"
#include "tests/Support/ValuePrinter.h"

namespace morvala {
namespace {

using test::ChildProcess;

const std::string kFolder = "/Q5ZK2RW8XM.com.vostra.mvk.site/Library/Application Support/Morvala";

// A file that cannot be opened gives an empty string, not an error.
std::string contentsOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Two programs of one user: same configuration folder, same session bus.
class TwoProcesses : public testing::Test {
protected:
    test::TestSessionBus bus;
    test::TemporaryFolder home;
    // Built from home, and file from folder, so these members must stay declared in this order.
    std::string folder = home.path() + "/config" + kFolder;
    std::string file = folder + "/Config.plist";

    std::unique_ptr<ChildProcess> start() {
        auto peer = std::make_unique<ChildProcess>(
            MORVALA_PEER, std::vector<std::string>{},
            std::map<std::string, std::string>{{"HOME", home.path()},
                                               {"XDG_CONFIG_HOME", home.path() + "/config"},
                                               {"DBUS_SESSION_BUS_ADDRESS", bus.address()}});
        // The peer says this once its store and printer exist, so commands sent afterwards find
        // them set up.
        EXPECT_TRUE(peer->waitFor("ready"));
        return peer;
    }
};

TEST_F(TwoProcesses, AWriteInOneIsSeenByTheOthersObserverThroughTheFileOnDisk) {
    auto a = start();
    auto b = start();
    a->send("path");
    EXPECT_EQ(a->readLine(), "path " + file);
    b->send("observe DarkMode");
    // The observer must be registered before a writes, or b could miss the change and the read
    // below would have nothing to return.
    ASSERT_TRUE(b->waitFor("observing DarkMode"));

    a->send("set DarkMode bool 1");
    ASSERT_TRUE(a->waitFor("done"));
    EXPECT_EQ(b->readLine(), "changed DarkMode 1");

    a->send("remove DarkMode");
    // Reading b's line before the next write keeps the removal and the new value apart as two
    // changes.
    EXPECT_EQ(b->readLine(), "changed DarkMode nil");
    a->send("set DarkMode bool 0");
    EXPECT_EQ(b->readLine(), "changed DarkMode 0");

    const std::string bytes = contentsOf(file);
    // Searching backwards from position 0 can match only there, which makes this a test for a
    // prefix.
    EXPECT_EQ(bytes.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << bytes;
    EXPECT_NE(bytes.find("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\""), std::string::npos);
    Decoded decoded = PropertyList::decode(bytes);
    ASSERT_TRUE(decoded.ok()) << decoded.error;
    Value expected = Value::dictionary();
    expected.set("DarkMode", false);
    // Compares the whole dictionary, so a stray extra key in the file fails too.
    EXPECT_EQ(decoded.value, expected);

    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(std::filesystem::directory_iterator(folder)->path().filename(), "Config.plist") << "no temporary file left";
}

TEST_F(TwoProcesses, ACorruptFileIsNeitherReadNorOverwritten) {
    std::filesystem::create_directories(folder);
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // either peer starts.
    std::ofstream(file) << "<plist>not really";
    auto a = start();
    auto b = start();
    b->send("observe Key");
    ASSERT_TRUE(b->waitFor("observing Key"));

    a->send("set Key string written");
    // The peer answers "done" whatever became of the write; the get that follows shows that no
    // value was kept.
    ASSERT_TRUE(a->waitFor("done"));
    a->send("get Key");
    EXPECT_EQ(a->readLine(), "value Key nil");
    // b is told (the notification still goes out) and finds nothing it can merge.
    b->send("get Key");
    // This must be b's very next line, so a "changed Key" printed before it would fail the test.
    EXPECT_EQ(b->readLine(), "value Key nil");
    EXPECT_EQ(contentsOf(file), "<plist>not really");
}

}  // namespace
}  // namespace morvala
