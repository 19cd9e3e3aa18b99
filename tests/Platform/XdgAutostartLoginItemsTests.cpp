/*
 * Switches a login item on and off in a temporary home folder and checks both effects: the desktop
 * entry on disk and the start of the program. The item is a shell script in a made-up program
 * bundle that appends to a marker file, so a start shows as a change in that file. Starts happen
 * in another process, so the tests poll the marker with a time limit. Environment variables lead
 * the code to the temporary folders and tell the script where its marker is.
 */
#include "Platform/Linux/Desktop/XdgAutostartLoginItems.h"

#include <gio/gdesktopappinfo.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "Platform/Linux/Files/FileContents.h"
#include "tests/Support/ChildProcess.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/ScopedVariable.h"

namespace morvala {
namespace {

namespace fs = std::filesystem;

const std::string kItem = "com.vostra.mvk.kicker.site";

// The stream is a temporary that closes at the end of the statement, so the text is complete when
// the caller goes on, and a script is no longer open for writing when it is run.
void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

bool waitForFile(const fs::path& path) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(path)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A program bundle whose login item writes down each start: the bundle's name has characters
// that an autostart entry must quote.
class AutostartLoginItems : public testing::Test {
protected:
    test::TemporaryFolder home;
    const fs::path bundle = fs::path(home.path()) / "Apps/Morvala $HOME \"quoted\" `x`\\.app";
    const fs::path marker = fs::path(home.path()) / "started";
    const fs::path executable = bundle / "Contents/Library/LoginItems/Morvala Kicker.app/Contents/MacOS/Morvala Kicker";
    test::ScopedVariable homeVariable{"HOME", home.path().c_str()};
    // With this unset the entry belongs under .config in HOME, where entry() looks, whatever the
    // session had set.
    test::ScopedVariable configVariable{"XDG_CONFIG_HOME", nullptr};
    test::ScopedVariable markerVariable{"MORVALA_TEST_MARKER", marker.c_str()};
    lnx::XdgAutostartLoginItems items{bundle.string()};

    void SetUp() override {
        const fs::path item = bundle / "Contents/Library/LoginItems/Morvala Kicker.app";
        write(item / "Contents/Info.plist",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
              "<key>CFBundleIdentifier</key><string>" + kItem + "</string>"
              "<key>CFBundleExecutable</key><string>Morvala Kicker</string>"
              "<key>CFBundleName</key><string>Morvala Kicker</string></dict></plist>");
        write(executable, "#!/bin/sh\necho \"$@\" >> \"$MORVALA_TEST_MARKER\"\n");
        // A newly written file has no execute permission, and without it neither the item nor its
        // entry could be started.
        fs::permissions(executable, fs::perms::owner_all);
    }
    fs::path entry() const { return fs::path(home.path()) / ".config/autostart" / (kItem + ".desktop"); }
};

TEST_F(AutostartLoginItems, EnablingWritesAnEntryTheDesktopCanRunAndStartsTheItemAtOnce) {
    ASSERT_TRUE(items.setEnabled(kItem, true));

    EXPECT_EQ(lnx::XdgAutostartLoginItems::entryPath(kItem), entry().string());
    const auto text = lnx::contentsOfFile(entry().string());
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("[Desktop Entry]\nType=Application\nName=Morvala Kicker\n"), std::string::npos);
    EXPECT_TRUE(waitForFile(marker)) << "started at once";

    // The desktop's own reader finds the very program in the quoted command line.
    fs::remove(marker);
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entry().c_str());
    ASSERT_NE(info, nullptr);
    EXPECT_FALSE(g_app_info_should_show(G_APP_INFO(info)));
    const char* commandLine = g_app_info_get_commandline(G_APP_INFO(info));
    gchar** argv = nullptr;
    // Parsing undoes the shell quoting, so argv[0] must equal the path character for character.
    // The null argv[1] shows that the spaces in the path did not split it into arguments.
    ASSERT_TRUE(g_shell_parse_argv(commandLine, nullptr, &argv, nullptr));
    EXPECT_EQ(argv[0], executable.string());
    EXPECT_EQ(argv[1], nullptr);
    g_strfreev(argv);
    EXPECT_TRUE(g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, nullptr));
    EXPECT_TRUE(waitForFile(marker)) << "the entry runs the item";
    g_object_unref(info);
}

// Each start writes down the round the test is in; only a login item that was not enabled starts.
TEST_F(AutostartLoginItems, EnablingAnEnabledItemStartsNothing) {
    const fs::path round = fs::path(home.path()) / "round";
    test::ScopedVariable roundVariable{"MORVALA_TEST_ROUND", round.c_str()};
    // Overwriting the script keeps the execute permission given in SetUp. It now copies the round
    // file as it reads at the moment of the start, which dates each start.
    write(executable, "#!/bin/sh\ncat \"$MORVALA_TEST_ROUND\" >> \"$MORVALA_TEST_MARKER\"\n");
    // Compares the whole text, so a surplus line does not match: first, first, second is not
    // first, second. A marker that does not exist yet counts as empty.
    const auto marked = [&](const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (lnx::contentsOfFile(marker.string()).value_or("") != text) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    };

    write(round, "first\n");
    ASSERT_TRUE(items.setEnabled(kItem, true));
    ASSERT_TRUE(marked("first\n"));
    ASSERT_TRUE(items.setEnabled(kItem, true));
    ASSERT_TRUE(items.setEnabled(kItem, true));

    // Disabled and enabled again, it starts again: by then every earlier start has written.
    write(round, "second\n");
    ASSERT_TRUE(items.setEnabled(kItem, false));
    ASSERT_TRUE(items.setEnabled(kItem, true));
    EXPECT_TRUE(marked("first\nsecond\n")) << lnx::contentsOfFile(marker.string()).value_or("");
}

TEST_F(AutostartLoginItems, DisablingRemovesTheEntryAndSucceedsWhenThereIsNone) {
    ASSERT_TRUE(items.setEnabled(kItem, true));
    ASSERT_TRUE(fs::exists(entry()));
    EXPECT_TRUE(items.setEnabled(kItem, false));
    EXPECT_FALSE(fs::exists(entry()));
    EXPECT_TRUE(items.setEnabled(kItem, false));
}

TEST_F(AutostartLoginItems, TheEntryGoesToTheConfigurationFolderTheUserNamed) {
    const fs::path config = fs::path(home.path()) / "elsewhere";
    // items was built before this variable was set, so the folder has to be looked up when the
    // item is enabled. The folder does not exist yet either; enabling must create it.
    test::ScopedVariable xdg("XDG_CONFIG_HOME", config.c_str());
    ASSERT_TRUE(items.setEnabled(kItem, true));
    EXPECT_TRUE(fs::exists(config / "autostart" / (kItem + ".desktop")));
    EXPECT_FALSE(fs::exists(entry()));
}

TEST_F(AutostartLoginItems, AnUnknownItemOrAnUnwritableFolderChangesNothing) {
    test::LogCapture log;
    EXPECT_FALSE(items.setEnabled("com.vostra.mvk.unknown", true));
    EXPECT_FALSE(items.setEnabled("../autostart", true));
    EXPECT_FALSE(fs::exists(fs::path(home.path()) / ".config/autostart"));

    // A plain file in the folder's place makes the write fail even for a user with all rights,
    // which taking away write permission would not.
    write(fs::path(home.path()) / ".config/autostart", "a file where the folder belongs");
    EXPECT_FALSE(items.setEnabled(kItem, true));
    EXPECT_FALSE(fs::exists(marker)) << "not started when it cannot be enabled";
    EXPECT_TRUE(log.contains("Unable to write '" + entry().string() + "'"));
}

}  // namespace
}  // namespace morvala
