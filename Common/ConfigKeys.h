#pragma once

// The keys of the settings file (Config.plist) and of the dictionaries stored in it. The file is
// shared with the other program and with files already on disk: a key's text never changes.
namespace morvala::keys {

// Top-level settings.
inline constexpr const char* kDevices = "Devices";
inline constexpr const char* kLastConnectedDevice = "LastConnectedDevice";
inline constexpr const char* kSelectedDevice = "SelectedDevice";
inline constexpr const char* kPasteHotkey = "PasteHotkey";
inline constexpr const char* kAltHotKeys = "altHotKeys";
inline constexpr const char* kDarkMode = "DarkMode";
inline constexpr const char* kEnableSoundEffects = "EnableSoundEffects";
inline constexpr const char* kDisableHIDSimulation = "DisableHIDSimulation";
inline constexpr const char* kUseMetricore = "UseMetricore";
inline constexpr const char* kUseMetricoreAsked = "UseMetricoreAsked";
inline constexpr const char* kAgentCommand = "AgentCommand";
inline constexpr const char* kCheckForUpdatesCommand = "CheckForUpdatesCommand";
inline constexpr const char* kOpenAtLogin = "OpenAtLogin";
inline constexpr const char* kShowDockIcon = "ShowDockIcon";
inline constexpr const char* kWizardWasDisplayed = "WizardWasDisplayed";
inline constexpr const char* kSelectedTab = "SelectedTab";
// Which Bluetooth the agent uses ("bluez" or "virtual"), and which BlueZ adapter.
inline constexpr const char* kBluetoothTransport = "BluetoothTransport";
inline constexpr const char* kBluetoothAdapter = "BluetoothAdapter";
// Written by the agent: what keeps hosts from connecting by themselves (Common/SetupObstacles.h).
inline constexpr const char* kBluetoothSetupObstacles = "BluetoothSetupObstacles";
// Why the last agent ended at its start (its service-registration error); the preferences
// program starts no agent while it is set, and removes it when it tries again.
inline constexpr const char* kAgentStartFailure = "AgentStartFailure";

// A stored device: one element of "Devices".
inline constexpr const char* kDeviceAddress = "address";
inline constexpr const char* kDeviceType = "type";
inline constexpr const char* kDeviceHotkey = "hotkey";
inline constexpr const char* kDeviceTitle = "title";
// The device's own switch for Unicode entry; stored only when on.
inline constexpr const char* kDeviceUnicodeEntry = "UnicodeEntry";

// An alternative hot key: one element of "altHotKeys".
inline constexpr const char* kHotKeyAction = "action";
inline constexpr const char* kHotKeyTitle = "title";
inline constexpr const char* kHotKeyDictionary = "dictionary";
inline constexpr const char* kHotKeyData = "data";

}  // namespace morvala::keys
