// morvala-bluetooth-setup, the real program, on a root folder of its own holding the main.conf
// and bluetooth.service of the installed bluez package.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "tests/Support/ChildProcess.h"

namespace morvala::test {
namespace {

namespace fs = std::filesystem;

// The paths start with a slash, so the same constant names the installed file when used alone and
// its copy inside the test root when appended to root_.
constexpr const char* kMainConf = "/etc/bluetooth/main.conf";
constexpr const char* kUnit = "/lib/systemd/system/bluetooth.service";
constexpr const char* kDropIn = "/etc/systemd/system/bluetooth.service.d/morvala.conf";

// A file that cannot be opened reads as empty text, so a missing file shows up as a failed
// comparison and not as an exception.
std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Missing parent folders are made and old contents are replaced. The stream is a temporary that
// closes at the end of the statement, so the bytes are written out before a test starts the
// helper.
void put(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

struct HelperRun {
    // Stays -1 when the program yields no exit status; the tests expect 0, 1 or 2, so -1 cannot
    // pass for a result.
    int status = -1;
    std::vector<std::string> lines;  // of the output asked for
};

// Every file under the root with its bytes, and every folder.
std::map<std::string, std::string> tree(const fs::path& root) {
    // Sorted by name, so two snapshots compare equal whatever order the file system lists its
    // entries in.
    std::map<std::string, std::string> all;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(entry.path(), root).string();
        // Folders get an entry too, so an empty folder left behind, such as bluetooth.service.d
        // after disable, makes two snapshots differ. Owners and modes are not recorded; a test
        // that cares about them must check them itself.
        all[name] = entry.is_directory() ? "<folder>" : contents(entry.path());
    }
    return all;
}

// Gives each test a private root with copies of the installed files and runs the helper on it
// through MORVALA_SYSROOT. A test changes the root, runs verbs, and compares the result with a
// snapshot from tree().
class BluetoothSetupProgram : public ::testing::Test {
protected:
    void SetUp() override {
        // The bluez package's own files, as Debian installs them.
        ASSERT_TRUE(fs::is_regular_file(kMainConf) && fs::is_regular_file(kUnit)) << "the bluez package is not installed";
        put(root_ + kMainConf, contents(kMainConf));
        put(root_ + kUnit, contents(kUnit));
        // These folders exist before the snapshot, so a disable that removed them or left
        // something new in them would fail the comparison with original_.
        fs::create_directories(root_ + "/etc/systemd/system");
        fs::create_directories(root_ + "/var/lib");
        // Must come last: whatever is put in place after this counts as a change.
        original_ = tree(root_);
    }

    // Captures one stream per run: standard output for reports, standard error when a refusal or
    // the usage text is expected.
    HelperRun run(const std::vector<std::string>& arguments, ChildProcess::Output output = ChildProcess::Output::StandardOutput,
            std::map<std::string, std::string> environment = {}) {
        // emplace keeps an entry that is already there, so a caller's own value wins. A test that
        // passes PKEXEC_UID as 1000 keeps it and still gets MORVALA_SYSROOT added.
        environment.emplace("MORVALA_SYSROOT", root_);
        environment.emplace("PKEXEC_UID", "");
        ChildProcess helper(MORVALA_BLUETOOTH_SETUP, arguments, environment, output);
        HelperRun result;
        while (auto line = helper.readLine()) result.lines.push_back(*line);
        // The status is asked for once the output has been read to its end.
        result.status = helper.waitForExit().value_or(-1);
        return result;
    }

    std::string file(const std::string& path) { return contents(root_ + path); }

    // Must stay declared before root_, whose initializer calls path() on it; members are
    // initialized in order of declaration.
    TemporaryFolder folder_;
    const std::string root_ = folder_.path();
    std::map<std::string, std::string> original_;
};

// The drop-in's line comes first and the DeviceID line second. Tests rely on that order through
// [0], [1], front() and back(), and enable and disable end their own output with the same two
// lines.
const std::vector<std::string> kNothingInPlace = {
    "Input plugin off (/etc/systemd/system/bluetooth.service.d/morvala.conf): not in place",
    "DeviceID = false in [General] of /etc/bluetooth/main.conf: not in place"};
const std::vector<std::string> kBothInPlace = {
    "Input plugin off (/etc/systemd/system/bluetooth.service.d/morvala.conf): in place",
    "DeviceID = false in [General] of /etc/bluetooth/main.conf: in place"};

TEST_F(BluetoothSetupProgram, EnableStatusDisableLeavesTheSystemAsItWas) {
    EXPECT_EQ(run({"status"}).lines, kNothingInPlace);

    const HelperRun enabled = run({"enable"});
    EXPECT_EQ(enabled.status, 0);
    EXPECT_EQ(enabled.lines, (std::vector<std::string>{
                                 "Set DeviceID = false in [General] of /etc/bluetooth/main.conf.",
                                 "Wrote /etc/systemd/system/bluetooth.service.d/morvala.conf: ExecStart=/usr/libexec/bluetooth/bluetoothd --noplugin=input",
                                 "bluetooth.service was not restarted (MORVALA_SYSROOT is set).", kBothInPlace[0], kBothInPlace[1]}));
    // The unit's own command, started again without the input plugin.
    EXPECT_NE(file(kDropIn).find("\n[Service]\nExecStart=\nExecStart=/usr/libexec/bluetooth/bluetoothd --noplugin=input\n"), std::string::npos);
    // One line more in main.conf, after the commented DeviceID line, and nothing else.
    const std::string before = contents(kMainConf), after = file(kMainConf);
    const auto commented = before.find("#DeviceID = ");
    ASSERT_NE(commented, std::string::npos);
    // One past the newline, so the new line goes between the commented line and whatever follows
    // it.
    const auto lineEnd = before.find('\n', commented) + 1;
    EXPECT_EQ(after, before.substr(0, lineEnd) + "DeviceID = false\n" + before.substr(lineEnd));
    // tree() compares bytes only, so the mode of the rewritten main.conf needs this check of its
    // own.
    EXPECT_EQ(fs::status(root_ + kMainConf).permissions(), fs::status(kMainConf).permissions());
    EXPECT_EQ(run({"status"}).lines, kBothInPlace);

    const HelperRun disabled = run({"disable"});
    EXPECT_EQ(disabled.status, 0);
    EXPECT_EQ(disabled.lines, (std::vector<std::string>{"Put /etc/bluetooth/main.conf back as it was.",
                                                        "Removed /etc/systemd/system/bluetooth.service.d/morvala.conf.",
                                                        "bluetooth.service was not restarted (MORVALA_SYSROOT is set).",
                                                        kNothingInPlace[0], kNothingInPlace[1]}));
    // Covers the whole root, including the drop-in's folder, which has to go along with the file.
    EXPECT_EQ(tree(root_), original_);
}

TEST_F(BluetoothSetupProgram, EnableTwiceIsEnableOnce) {
    ASSERT_EQ(run({"enable"}).status, 0);
    // Snapshot of the enabled state, which the second enable must leave byte for byte the same.
    const auto once = tree(root_);
    const HelperRun again = run({"enable"});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.lines, (std::vector<std::string>{"Both changes were in place already; nothing was changed.", kBothInPlace[0],
                                                     kBothInPlace[1]}));
    EXPECT_EQ(tree(root_), once);
    // Disable after two enables must still reach the first state. If the second run took the
    // already changed main.conf for the original, this would bring back the wrong text.
    ASSERT_EQ(run({"disable"}).status, 0);
    EXPECT_EQ(tree(root_), original_);
    // Nothing of ours left: disable changes nothing.
    EXPECT_EQ(run({"disable"}).lines.front(), "Nothing of Morvala's was in place; nothing was changed.");
    EXPECT_EQ(tree(root_), original_);
}

// The cases are a file without [General], which gets the section at its top; a commented DeviceID
// line, after which the setting goes, while the missing final newline stays missing; and an active
// line, replaced where it stands, whose old value disable must bring back.
TEST_F(BluetoothSetupProgram, ChangesOnlyTheDeviceIdLineOfAnyMainConf) {
    const struct {
        std::string original;
        std::string enabled;
    } kCases[] = {
        {"[Policy]\nAutoEnable=true\n", "[General]\nDeviceID = false\n\n[Policy]\nAutoEnable=true\n"},
        {"[General]\nName = Box\n#DeviceID = usb:1:2:3\nClass = 0x000100", "[General]\nName = Box\n#DeviceID = usb:1:2:3\nDeviceID = false\nClass = 0x000100"},
        {"[General]\nDeviceID = bluetooth:1d6b:0246:0540\n", "[General]\nDeviceID = false\n"},
    };
    // Each round ends with a disable, so the next main.conf is written into a root with nothing of
    // the helper's in place.
    for (const auto& c : kCases) {
        put(root_ + kMainConf, c.original);
        ASSERT_EQ(run({"enable"}).status, 0) << c.original;
        EXPECT_EQ(file(kMainConf), c.enabled);
        ASSERT_EQ(run({"disable"}).status, 0) << c.original;
        EXPECT_EQ(file(kMainConf), c.original);
    }
    // Already off by the administrator: in place, and not ours to undo.
    put(root_ + kMainConf, "[General]\nDeviceID = false\n");
    ASSERT_EQ(run({"enable"}).status, 0);
    ASSERT_EQ(run({"disable"}).status, 0);
    EXPECT_EQ(file(kMainConf), "[General]\nDeviceID = false\n");
    EXPECT_EQ(run({"status"}).lines.back(), kBothInPlace[1]);
}

TEST_F(BluetoothSetupProgram, TakesTheCommandFromTheInstalledUnit) {
    // An empty ExecStart= clears the commands before it, so /usr/sbin/old is dropped. Spaces
    // around the equals sign are allowed, and the line under [Install] is in the wrong section.
    // What remains is /opt/bluez/bluetoothd -E, to which the option is added.
    put(root_ + kUnit, "[Unit]\nDescription=B\n\n[Service]\nExecStart=/usr/sbin/old\nExecStart=\nExecStart = /opt/bluez/bluetoothd -E\n[Install]\nExecStart=/x\n");
    ASSERT_EQ(run({"enable"}).status, 0);
    EXPECT_NE(file(kDropIn).find("\nExecStart=/opt/bluez/bluetoothd -E --noplugin=input\n"), std::string::npos);
    // A unit that changed since: the drop-in is not in place until enable writes it anew.
    put(root_ + kUnit, "[Service]\nExecStart=/usr/libexec/bluetooth/bluetoothd\n");
    // The drop-in still carries the /opt/bluez command while the unit now names another, so its
    // mere existence is not enough for "in place".
    EXPECT_EQ(run({"status"}).lines.front(), kNothingInPlace[0]);
}

// Each case must stop all three verbs, status included, with the exact message and no change to
// the tree. In the last case the bare name bluetoothd, without an absolute path, does not count as
// a command.
TEST_F(BluetoothSetupProgram, RefusesWhatItCannotChangeSafely) {
    const struct {
        const char* name;
        std::function<void(const std::string& root)> prepare;
        const char* message;
    } kCases[] = {
        {"main.conf a link",
         [](const std::string& root) {
             // The link points at a real file beside it, so the refusal is for being a link and
             // not for a missing target.
             fs::rename(root + kMainConf, root + "/etc/bluetooth/real.conf");
             fs::create_symlink("real.conf", root + kMainConf);
         },
         "/etc/bluetooth/main.conf is a symbolic link, not a regular file owned by root; nothing was changed."},
        {"main.conf a folder",
         [](const std::string& root) {
             fs::remove(root + kMainConf);
             fs::create_directory(root + kMainConf);
         },
         "/etc/bluetooth/main.conf is not a regular file owned by root; nothing was changed."},
        {"main.conf missing", [](const std::string& root) { fs::remove(root + kMainConf); },
         "There is no /etc/bluetooth/main.conf (is bluez installed?); nothing was changed."},
        {"no unit", [](const std::string& root) { fs::remove(root + kUnit); },
         "There is no bluetooth.service (is bluez installed?); nothing was changed."},
        {"unit without a command", [](const std::string& root) { put(root + kUnit, "[Service]\nExecStart=bluetoothd\n"); },
         "/lib/systemd/system/bluetooth.service names no command that starts bluetoothd (ExecStart); nothing was changed."},
    };
    for (const auto& c : kCases) {
        // The framework calls SetUp once per test, so each case calls it again to get fresh copies
        // of the files.
        SetUp();
        c.prepare(root_);
        // Taken after prepare, since the case itself has altered the tree that the helper must
        // leave alone.
        const auto prepared = tree(root_);
        for (const char* verb : {"enable", "status", "disable"}) {
            const HelperRun refused = run({verb}, ChildProcess::Output::StandardError);
            EXPECT_EQ(refused.status, 1) << c.name << " " << verb;
            EXPECT_EQ(refused.lines, std::vector<std::string>{c.message}) << c.name << " " << verb;
            EXPECT_EQ(tree(root_), prepared) << c.name << " " << verb;
        }
        // Clears what the case left. Otherwise the next SetUp would write main.conf through the
        // leftover link, or could not write it where a folder stands.
        fs::remove_all(root_ + "/etc");
        fs::remove_all(root_ + "/lib");
    }
}

TEST_F(BluetoothSetupProgram, RefusesAMainConfThatRootDoesNotOwn) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    fs::path conf = root_ + kMainConf;
    ASSERT_EQ(::chown(conf.c_str(), 65534, 65534), 0);
    const HelperRun refused = run({"enable"}, ChildProcess::Output::StandardError);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.lines, std::vector<std::string>{"/etc/bluetooth/main.conf is not a regular file owned by root; nothing was changed."});
    EXPECT_EQ(tree(root_), original_);
}

// Bad usage exits with 2, apart from the 1 of a refusal. The lists are no verb, an unknown verb, a
// verb with an extra argument, an option before a verb, and a verb in capitals.
TEST_F(BluetoothSetupProgram, TakesThreeVerbsAndNothingElse) {
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{}, {"install"}, {"enable", "/etc"}, {"--root=/tmp", "status"}, {"ENABLE"}}) {
        const HelperRun refused = run(arguments, ChildProcess::Output::StandardError);
        EXPECT_EQ(refused.status, 2);
        ASSERT_FALSE(refused.lines.empty());
        EXPECT_EQ(refused.lines.front(), "Usage: morvala-bluetooth-setup status|enable|disable");
    }
    // One of the lists begins with a valid enable; this shows that it was not carried out before
    // the extra argument was noticed.
    EXPECT_EQ(tree(root_), original_);
}

TEST_F(BluetoothSetupProgram, UnderPkexecWorksOnTheRealSystemWhateverTheEnvironmentSays) {
    // A root of its own that it would refuse; under pkexec it reads the real files instead.
    fs::remove(root_ + kMainConf);
    // Shows that the test root is refused, so the success of the next run can only come from
    // another root.
    EXPECT_EQ(run({"status"}, ChildProcess::Output::StandardError).status, 1);
    // MORVALA_SYSROOT is still passed here. Only status may be run this way, because enable or
    // disable would act on the machine running the tests.
    const HelperRun real = run({"status"}, ChildProcess::Output::StandardOutput, {{"PKEXEC_UID", "1000"}});
    EXPECT_EQ(real.status, 0);
    // Only the number of lines is checked, since either change may or may not be in place on the
    // real system.
    EXPECT_EQ(real.lines.size(), 2u);
}

}  // namespace
}  // namespace morvala::test
