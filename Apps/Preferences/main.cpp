// Morvala Preferences: the visible application. Builds the desktop's adapters, the store, the
// preferences window with its panes and the setup wizard, wires them to the application
// delegate, and runs Qt's event loop, which also runs the main queue.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>

#include <QApplication>
#include <QMenu>

#include "Apps/Preferences/ActivatingApplication.h"
#include "Common/Config.h"
#include "Common/DevicesController.h"
#include "Common/Interop.h"
#include "Foundation/Log.h"
#include "Platform/Linux/Process/JournalLog.h"
#include "Platform/Linux/Process/PkexecBluetoothSetup.h"
#include "Platform/Linux/Files/ApplicationRegistry.h"
#include "Platform/Linux/Files/BundleLayout.h"
#include "Platform/Linux/Files/BundleResources.h"
#include "Platform/Linux/Files/BundleSignature.h"
#include "Platform/Linux/Bus/DBusApplicationPresence.h"
#include "Platform/Linux/Bus/DBusNotifications.h"
#include "Platform/Linux/Bus/DBusWorkspace.h"
#include "Platform/Linux/Desktop/DesktopSystemSettings.h"
#include "Platform/Linux/Desktop/PackageKitUpdater.h"
#include "Platform/Linux/Desktop/PortalAppearance.h"
#include "Platform/Linux/Bus/SessionBus.h"
#include "Platform/Linux/Sockets/SocketMessagePorts.h"
#include "Platform/Linux/Process/TerminationSignals.h"
#include "Platform/Linux/Process/ThreadDispatch.h"
#include "Platform/Linux/X11/X11ProcessType.h"
#include "Platform/Linux/Desktop/XdgAutostartLoginItems.h"
#include "Platform/Linux/Files/XdgFiles.h"
#include "Preferences/BluetoothSetupSwitch.h"
#include "Preferences/Devices.h"
#include "Preferences/LocalizedDeviceTypeTransformer.h"
#include "Preferences/PreferencesAppDelegate.h"
#include "Preferences/Themes.h"
#include "Preferences/Wizard.h"
#include "Platform/Qt/MessageBoxAlerts.h"
#include "Platform/Qt/QtApplication.h"
#include "Platform/Qt/QtMainQueue.h"
#include "Platform/Qt/X11Application.h"
#include "UI/Preferences/BundleArt.h"
#include "UI/Preferences/DevicesPane.h"
#include "UI/Preferences/GeneralPane.h"
#include "UI/Preferences/PreferencesMainWindow.h"
#include "UI/Preferences/SetupWizardWindow.h"
#include "UI/Preferences/ThemesPane.h"

namespace {

using namespace morvala;

constexpr const char* kPreferencesBundleId = "com.vostra.mvk.site";

std::unique_ptr<Bundle> openBundle(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_directory(path + "/Contents", error)) return nullptr;
    return std::make_unique<lnx::BundleResources>(path);
}

int runPreferences(int argc, char** argv) {
    lnx::ThreadDispatch dispatch;
    std::function<void()> terminate;
    lnx::TerminationSignals terminationSignals(dispatch, [&] { terminate(); });
    lnx::SessionBus bus;
    // Started again while it runs: the running one comes forward instead, as a reopen does. The
    // bus name decides which one runs, before either takes anything.
    Application* application = nullptr;
    std::function<void()> reopen;
    lnx::DBusApplicationPresence presence(bus, dispatch, kPreferencesBundleId,
                                          {[&](unsigned) { application->activateIgnoringOtherApps(true); },
                                           [&] { terminate(); }, [&] { reopen(); }});
    if (!presence.ownsName()) {
        Log::info("Morvala Preferences runs already; bringing it forward");
        lnx::DBusApplicationPresence::reopen(bus, kPreferencesBundleId);
        return EXIT_SUCCESS;
    }

    const std::unique_ptr<QApplication> x11Application = ui::makeX11Application(argc, argv);
    QApplication& app = *x11Application;
    // The program keeps running with its windows closed; the agent's quit command ends it.
    QApplication::setQuitOnLastWindowClosed(false);

    const std::string bundlePath = lnx::BundleLayout::mainBundlePath();
    lnx::BundleResources bundle(bundlePath);
    const Value info = bundle.infoDictionary();
    QApplication::setApplicationName(QString::fromStdString(info["CFBundleName"].stringValue()));
    QApplication::setApplicationDisplayName(QApplication::applicationName());
    QApplication::setApplicationVersion(QString::fromStdString(info["CFBundleShortVersionString"].stringValue()));
    QApplication::setDesktopFileName(QString::fromLatin1(kPreferencesBundleId));

    ui::QtMainQueue mainQueue(dispatch);

    lnx::XdgFiles files;
    lnx::BundleSignature signature(bundlePath);
    lnx::DBusNotifications notifications(bus, dispatch);
    Config& config = Config::instance({files, signature, notifications});

    lnx::DBusWorkspace workspace(bus, dispatch, lnx::ApplicationRegistry::standard());
    lnx::SocketMessagePorts ports(dispatch);
    Interop interop(ports);
    lnx::XdgAutostartLoginItems loginItems(bundlePath);
    lnx::PortalAppearance appearance(bus.connection(), [] {
        const QPalette palette = QApplication::palette();
        return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
    });
    lnx::DesktopSystemSettings systemSettings;
    lnx::X11ProcessType taskbar;
    ui::PreferencesMainWindow* mainWindow = nullptr;
    // The update check's dialogs belong to the preferences window while it is up.
    ui::MessageBoxAlerts alerts([&]() -> QWidget* { return mainWindow && mainWindow->isVisible() ? mainWindow : nullptr; },
                                [&](QWidget& box) { taskbar.applyToDialog(static_cast<std::uint32_t>(box.winId())); });
    lnx::PackageKitUpdater updater(dispatch, alerts);

    // The objects of the main window layout.
    DevicesController devicesController(config);
    DeviceTypeTitles titles(bundle);
    Devices devices({config, devicesController, interop, titles, bundlePath, openBundle});
    Themes themes(config);
    Wizard wizard({dispatch, bundle, config, systemSettings, alerts});
    lnx::PkexecBluetoothSetup bluetoothSetup(dispatch, lnx::PkexecBluetoothSetup::helperBeside(bundlePath));
    BluetoothSetupSwitch setupSwitch({config, bluetoothSetup});
    ui::PreferencesMainWindow window(ui::bundleIcon(bundle, "TabGeneral"), ui::bundleIcon(bundle, "TabDevices"),
                                     ui::bundleIcon(bundle, "TabThemes"));
    PreferencesAppDelegate* theDelegate = nullptr;
    mainWindow = &window;
    // A dialog of the preferences window: transient for it, so no taskbar entry of its own.
    ui::SetupWizardWindow wizardWindow(wizard, bundle, setupSwitch, [&] { theDelegate->windowWillClose(&wizard); }, &window);
    // Both windows exist for the window system from the start, so that the taskbar presence
    // reaches them whenever it changes; the wizard never has an entry of its own.
    taskbar.applyToWindow(static_cast<std::uint32_t>(window.winId()));
    taskbar.applyToDialog(static_cast<std::uint32_t>(wizardWindow.winId()));

    ui::QtApplication qtApplication([] {});
    ActivatingApplication activatingApplication(qtApplication, [&] {
        dispatch.mainQueue().async([&] { theDelegate->applicationDidBecomeActive(); });
    });
    application = &activatingApplication;
    terminate = [&] { qtApplication.terminate(); };
    // The framework's reopen handling, after the activation it causes has had its turn: with the
    // delegate's consent and no window on screen, the main window shows.
    reopen = [&] {
        activatingApplication.activateIgnoringOtherApps(true);
        dispatch.mainQueue().async([&] {
            const bool visible = window.isVisible() || (wizardWindow.isLoaded() && wizardWindow.isVisible());
            if (theDelegate->applicationShouldHandleReopen() && !visible) theDelegate->displayPreferences();
        });
    };
    PreferencesAppDelegate delegate({dispatch, bundle, bundlePath, config, workspace, activatingApplication, loginItems, taskbar,
                                     appearance, updater, alerts, window, devices, wizard, wizardWindow});
    theDelegate = &delegate;

    window.setHooks({[&](int tab) -> QWidget* {
                         switch (tab) {
                             case PreferencesAppDelegate::kGeneralTab: return new ui::GeneralPane(config, setupSwitch);
                             case PreferencesAppDelegate::kDevicesTab:
                                 return new ui::DevicesPane(devices, bundle, [&] { delegate.displayWizard(true); });
                             default: return new ui::ThemesPane(themes, bundle);
                         }
                     },
                     [&](int tag) { delegate.switchTab(tag); }, [&] { delegate.windowWillClose(nullptr); }});
    QMenu commands;
    commands.addAction(QObject::tr("Setup Wizard…"), [&] { delegate.displayWizard(false); });
    commands.addAction(QObject::tr("Check for Updates…"), [&] { updater.checkForUpdates(); });
    commands.addSeparator();
    commands.addAction(QObject::tr("Quit"), QKeySequence::Quit, [&] { qtApplication.terminate(); });
    window.setCommandMenu(&commands);

    QObject::connect(&app, &QGuiApplication::applicationStateChanged, [&](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) delegate.applicationDidBecomeActive();
    });

    // The window is visible at launch, as the main window layout has it.
    window.show();
    // A signal taken while the program was being made has ended it already.
    dispatch.mainQueue().async([&] {
        if (!qtApplication.isTerminating()) delegate.applicationDidFinishLaunching();
    });
    // Everything made here is wound down in the reverse order of its making, so the leak
    // checker sees a whole shutdown.
    return QApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
    morvala::lnx::logToJournal("Morvala Preferences");
    try {
        return runPreferences(argc, argv);
    } catch (const std::exception& error) {
        Log::info("Morvala Preferences cannot start: %s", error.what());
        return EXIT_FAILURE;
    }
}
