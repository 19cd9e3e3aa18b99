#include "Platform/Linux/BundleResources.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/Support/ChildProcess.h"

namespace morvala {
namespace {

TEST(BundleResources, ReadsFilesOfTheBundlesResourceFolderOnly) {
    test::TemporaryFolder folder;
    const auto bundle = std::filesystem::path(folder.path()) / "Agent.app";
    std::filesystem::create_directories(bundle / "Contents/Resources");
    std::ofstream(bundle / "Contents/Resources/DeviceTypes.plist", std::ios::binary) << std::string("<plist>\0</plist>", 16);
    std::ofstream(bundle / "Contents/Outside.plist") << "outside";
    std::filesystem::create_directories(bundle / "Contents/Resources/Folder.plist");

    lnx::BundleResources resources(bundle.string());
    EXPECT_EQ(resources.contentsOfResource("DeviceTypes", "plist"), std::string("<plist>\0</plist>", 16));
    EXPECT_EQ(resources.contentsOfResource("Missing", "plist"), std::nullopt);
    EXPECT_EQ(resources.contentsOfResource("../Outside", "plist"), std::nullopt);
    EXPECT_EQ(resources.contentsOfResource("DeviceTypes", "plist/../../Outside.plist"), std::nullopt);
    EXPECT_EQ(resources.contentsOfResource("Folder", "plist"), std::nullopt);
}

}  // namespace
}  // namespace morvala
