#pragma once

#include <string>

#include "Foundation/Value.h"

namespace morvala::lnx {

// Program bundles as the build lays them out: <Name>.app/Contents/{Info.plist,MacOS/<program>,
// Resources/, Entitlements.plist}.
namespace BundleLayout {

// The bundle whose Contents/MacOS folder holds the executable; empty when it lies in none.
std::string bundleOfExecutable(const std::string& executablePath);
// The running program's own bundle.
std::string mainBundlePath();
// The executable of a running process (/proc/<pid>/exe); empty when it cannot be read.
std::string executableOfProcess(int pid);
// A property-list file's value; nil when it is missing or not a property list.
Value readPropertyListFile(const std::string& path);
Value infoDictionary(const std::string& bundlePath);
std::string bundleIdentifier(const std::string& bundlePath);
// Contents/MacOS/<CFBundleExecutable>; empty when the bundle names none.
std::string executablePath(const std::string& bundlePath);

}  // namespace BundleLayout
}  // namespace morvala::lnx
