/*
 * Builds two copies of one installed tree in the temporary folder and checks that
 * ApplicationRegistry::forBundle, given a program's own bundle path, resolves identifiers inside
 * that program's copy. Both copies carry the same identifiers, so a registry that searched too
 * widely could return a path from the wrong one.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "Platform/Linux/Files/ApplicationRegistry.h"

namespace morvala::lnx {
namespace {

namespace fs = std::filesystem;

// Two installed trees of the same programs: each program must find its own tree's peers.
class ApplicationRegistryTest : public ::testing::Test {
protected:
    ApplicationRegistryTest() {
        // The process id keeps test programs that run side by side out of each other's folder,
        // which the destructor removes whole.
        root = fs::temp_directory_path() / ("morvala-registry-" + std::to_string(::getpid()));
        for (const char* tree : {"a", "b"}) {
            const fs::path apps = root / tree / "lib/morvala";
            const fs::path preferences = apps / "Morvala Preferences.app";
            bundle(preferences, "com.vostra.mvk.site");
            bundle(preferences / "Contents/Library/LoginItems/Morvala Bluetooth Service.app", "com.vostra.mvk.agent.site");
            bundle(preferences / "Contents/Library/LoginItems/Morvala Kicker.app", "com.vostra.mvk.kicker.site");
        }
    }
    ~ApplicationRegistryTest() override { fs::remove_all(root); }

    // Makes the least a bundle needs here: the folders and an Info.plist with the identifier,
    // without an executable. The stream is a temporary, so the file is closed before the function
    // returns and can be read at once.
    static void bundle(const fs::path& path, const std::string& identifier) {
        fs::create_directories(path / "Contents/MacOS");
        std::ofstream(path / "Contents/Info.plist")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>"
            << identifier << "</string></dict></plist>";
    }

    fs::path root;
};

TEST_F(ApplicationRegistryTest, AProgramFindsThePeersOfItsOwnTreeWhereverItLies) {
    const fs::path apps = root / "b/lib/morvala";
    const fs::path preferences = apps / "Morvala Preferences.app";
    const fs::path agent = preferences / "Contents/Library/LoginItems/Morvala Bluetooth Service.app";
    const fs::path kicker = preferences / "Contents/Library/LoginItems/Morvala Kicker.app";
    // The outer bundle and the two nested in it must lead to the same search folder: the one that
    // holds the outermost .app, not LoginItems.
    for (const fs::path& own : {preferences, agent, kicker}) {
        const ApplicationRegistry registry = ApplicationRegistry::forBundle(own.string());
        EXPECT_EQ(registry.folders(), std::vector<std::string>{apps.string()}) << own;
        EXPECT_EQ(registry.pathForBundleIdentifier("com.vostra.mvk.site"), preferences.string()) << own;
        EXPECT_EQ(registry.pathForBundleIdentifier("com.vostra.mvk.agent.site"), agent.string()) << own;
        EXPECT_EQ(registry.pathForBundleIdentifier("com.vostra.mvk.kicker.site"), kicker.string()) << own;
    }
}

TEST_F(ApplicationRegistryTest, ALoneBundleLooksBesideItself) {
    // This bundle is nested in no other, so its own parent folder is the one to search.
    const fs::path lone = root / "c/Lone.app";
    bundle(lone, "com.vostra.mvk.test.lone");
    EXPECT_EQ(ApplicationRegistry::forBundle(lone.string()).pathForBundleIdentifier("com.vostra.mvk.test.lone"), lone.string());
}

}  // namespace
}  // namespace morvala::lnx
