/*
 * Builds small application bundles in a temporary folder and reads resources, localized strings
 * and the info dictionary back through BundleResources. It covers what is found and also what must
 * come back as nothing, as the key itself or as an empty dictionary.
 */
#include "Platform/Linux/Files/BundleResources.h"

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
    // The length is given because the text holds a zero byte: 7 characters, the zero and 8 more
    // make 16. Built without it, the string would end after "<plist>" and the test could not show
    // that binary content survives.
    std::ofstream(bundle / "Contents/Resources/DeviceTypes.plist", std::ios::binary) << std::string("<plist>\0</plist>", 16);
    std::ofstream(bundle / "Contents/Outside.plist") << "outside";
    std::filesystem::create_directories(bundle / "Contents/Resources/Folder.plist");

    lnx::BundleResources resources(bundle.string());
    EXPECT_EQ(resources.contentsOfResource("DeviceTypes", "plist"), std::string("<plist>\0</plist>", 16));
    EXPECT_EQ(resources.contentsOfResource("Missing", "plist"), std::nullopt);
    // Contents/Outside.plist exists, so nothing found here means the path was refused and not that
    // the file was missing. The next line tries the same way out through the extension.
    EXPECT_EQ(resources.contentsOfResource("../Outside", "plist"), std::nullopt);
    EXPECT_EQ(resources.contentsOfResource("DeviceTypes", "plist/../../Outside.plist"), std::nullopt);
    // The folder was created under exactly this resource name: being there is not enough, it has
    // to be a file.
    EXPECT_EQ(resources.contentsOfResource("Folder", "plist"), std::nullopt);
}

TEST(BundleResources, LocalizedStringsFallBackToTheKeyAndTheInfoDictionaryToEmpty) {
    test::TemporaryFolder folder;
    const auto bundle = std::filesystem::path(folder.path()) / "Agent.app";
    std::filesystem::create_directories(bundle / "Contents/Resources");
    lnx::BundleResources resources(bundle.string());
    EXPECT_EQ(resources.localizedString("Ok"), "Ok");
    EXPECT_EQ(resources.infoDictionary(), Value::dictionary());

    std::ofstream(bundle / "Contents/Resources/Localizable.strings")
        << "<plist version=\"1.0\"><dict><key>Ok</key><string>OK</string><key>Number</key><integer>1</integer></dict></plist>";
    std::ofstream(bundle / "Contents/Info.plist")
        << "<plist version=\"1.0\"><dict><key>CFBundleVersion</key><string>140</string></dict></plist>";
    // The same object was already asked for this string before the file existed. The new answer
    // shows that an earlier miss is not remembered.
    EXPECT_EQ(resources.localizedString("Ok"), "OK");
    // The key is present but its value is an integer, so it is treated like a missing one and the
    // key comes back.
    EXPECT_EQ(resources.localizedString("Number"), "Number");
    EXPECT_EQ(resources.localizedString("Bluetooth is off"), "Bluetooth is off");
    EXPECT_EQ(resources.infoDictionary()["CFBundleVersion"], Value("140"));
}

}  // namespace
}  // namespace morvala
