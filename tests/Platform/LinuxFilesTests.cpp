#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "Platform/Linux/BundleLayout.h"
#include "Platform/Linux/BundleSignature.h"
#include "Platform/Linux/XdgFiles.h"
#include "tests/Support/ChildProcess.h"
#include "tests/Support/ScopedVariable.h"
#include "tests/Support/ValuePrinter.h"

namespace morvala {
namespace {

TEST(XdgFiles, TheGroupContainerIsAFolderOfTheConfigurationFolder) {
    lnx::XdgFiles files;
    test::ScopedVariable home("HOME", "/home/u");
    {
        test::ScopedVariable xdg("XDG_CONFIG_HOME", "/var/cfg");
        EXPECT_EQ(files.containerPathForGroup("G.group"), "/var/cfg/G.group");
    }
    for (const char* ignored : {static_cast<const char*>(nullptr), "", "relative/cfg"}) {
        test::ScopedVariable xdg("XDG_CONFIG_HOME", ignored);
        EXPECT_EQ(files.containerPathForGroup("G.group"), "/home/u/.config/G.group");
    }
    for (const char* unsafe : {"", ".", "..", "../x", "a/b"}) {
        EXPECT_EQ(files.containerPathForGroup(unsafe), "") << unsafe;
    }
}

TEST(XdgFiles, AtomicWritesReplaceTheFileReadableByTheUserOnly) {
    test::TemporaryFolder folder;
    lnx::XdgFiles files;
    const std::string dir = folder.path() + "/a/b c/d";
    ASSERT_TRUE(files.createDirectory(dir));
    EXPECT_TRUE(files.createDirectory(dir)) << "an existing folder is fine";
    const std::string path = dir + "/Config.plist";
    EXPECT_FALSE(files.fileExists(path));
    EXPECT_FALSE(files.readFile(path));

    ASSERT_TRUE(files.writeAtomically(path, "first"));
    ASSERT_TRUE(files.writeAtomically(path, std::string("sec\0ond", 7)));
    EXPECT_EQ(files.readFile(path), std::string("sec\0ond", 7));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);

    EXPECT_FALSE(files.writeAtomically(folder.path() + "/missing/Config.plist", "x"));
    std::ofstream(folder.path() + "/file") << "x";
    EXPECT_FALSE(files.createDirectory(folder.path() + "/file")) << "a file is no folder";
}

TEST(BundleLayout, FindsTheBundleAroundAnExecutable) {
    EXPECT_EQ(lnx::BundleLayout::bundleOfExecutable("/opt/A.app/Contents/MacOS/a"), "/opt/A.app");
    EXPECT_EQ(lnx::BundleLayout::bundleOfExecutable("/opt/bin/a"), "");
    EXPECT_EQ(lnx::BundleLayout::bundleOfExecutable("/Contents/MacOS/a"), "");
}

TEST(BundleSignature, ReadsTheEntitlementsThatTheBuildPutIntoTheBundle) {
    test::TemporaryFolder folder;
    const std::string bundle = folder.path() + "/P.app";
    std::filesystem::create_directories(bundle + "/Contents");
    EXPECT_TRUE(lnx::BundleSignature(bundle).entitlements().isNil());

    std::ofstream(bundle + "/Contents/Entitlements.plist") << "garbage";
    EXPECT_TRUE(lnx::BundleSignature(bundle).entitlements().isNil());

    std::filesystem::copy_file(MORVALA_ENTITLEMENTS, bundle + "/Contents/Entitlements.plist",
                               std::filesystem::copy_options::overwrite_existing);
    Value groups = Value::array();
    groups.append("Q5ZK2RW8XM.com.vostra.mvk.site");
    EXPECT_EQ(lnx::BundleSignature(bundle).entitlements()["com.apple.security.application-groups"], groups);
    EXPECT_TRUE(lnx::BundleSignature().entitlements().isNil()) << "a test program lies in no bundle";
}

}  // namespace
}  // namespace morvala
