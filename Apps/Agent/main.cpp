// Morvala Bluetooth Service: the tray agent. Builds the desktop's adapters, the store and the
// agent's long-lived objects, wires them as the agent's interface defines them, and runs Qt's
// event loop, which also runs the main queue.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>

#include <QApplication>
#include <QColor>
#include <QRect>
#include <QUrl>

#include "Agent/AgentAppDelegate.h"
#include "Agent/AgentMenu.h"
#include "Agent/DeviceAlertController.h"
#include "Agent/InputApplication.h"
#include "Agent/InputController.h"
#include "Apps/Agent/BluetoothTransport.h"
#include "Apps/Agent/UnavailableBluetooth.h"
#include "Common/Config.h"
#include "Common/ConfigKeys.h"
#include "Common/DevicesController.h"
#include "Common/Interop.h"
#include "Foundation/Log.h"
#include "Platform/Linux/Bus/DBusApplicationPresence.h"
#include "Platform/Linux/Bus/DBusNotifications.h"
#include "Platform/Linux/Bus/DBusWorkspace.h"
#include "Platform/Linux/Bus/SessionBus.h"
#include "Platform/Linux/Desktop/CanberraSound.h"
#include "Platform/Linux/Desktop/DesktopUserNotifications.h"
#include "Platform/Linux/Desktop/LocalMetricore.h"
#include "Platform/Linux/Files/ApplicationRegistry.h"
#include "Platform/Linux/Files/BundleLayout.h"
#include "Platform/Linux/Files/BundleResources.h"
#include "Platform/Linux/Files/BundleSignature.h"
#include "Platform/Linux/Files/XdgFiles.h"
#include "Platform/Linux/Process/JournalLog.h"
#include "Platform/Linux/Process/TerminationSignals.h"
#include "Platform/Linux/Process/ThreadDispatch.h"
#include "Platform/Linux/Sockets/SocketMessagePorts.h"
#include "Platform/Linux/X11/X11HotKeys.h"
#include "Platform/Linux/X11/X11ProcessType.h"
#include "Platform/Linux/X11/X11TrayColours.h"
#include "Platform/Linux/X11/XkbInputSources.h"
#include "Platform/Qt/ClipboardPasteboard.h"
#include "Platform/Qt/MessageBoxAlerts.h"
#include "Platform/Qt/QtApplication.h"
#include "Platform/Qt/QtMainQueue.h"
#include "Platform/Qt/TrayStatusBar.h"
#include "Platform/Qt/X11Application.h"
#include "UI/Controls/KeyNames.h"
#include "UI/InputWindow/InputWindow.h"
#include "UI/Prompt/DevicePromptWindow.h"

namespace {

using namespace morvala;

constexpr const char* kAgentBundleId = "com.vostra.mvk.agent.site";
// The tray picture's name in the icon theme (installed in hicolor).
constexpr const char* kTrayIconName = "com.vostra.mvk.agent.site-symbolic";

// The README installed beside the programs, else the one of the source tree it was built from.
std::string userGuideURL(const std::string& bundlePath) {
    std::error_code error;
    for (const std::string& guide : {bundlePath + "/" MORVALA_USER_GUIDE_FROM_BUNDLE, std::string(MORVALA_SOURCE_USER_GUIDE)}) {
        if (std::filesystem::is_regular_file(guide, error)) return QUrl::fromLocalFile(QString::fromStdString(guide)).toString().toStdString();
    }
    return {};
}

std::optional<QColor> colourOf(std::optional<std::uint32_t> rgb) {
    if (!rgb) return std::nullopt;
    return QColor(static_cast<QRgb>(*rgb));  // opaque
}

// The start-up choice of transport; BlueZ asked for without a system bus gives no Bluetooth at all.
std::unique_ptr<bt::Bluetooth> makeBluetooth(Dispatch& dispatch, const Config& config) {
    if (auto transport = lnx::openBluetoothTransport(dispatch, config.valueForKey(keys::kBluetoothTransport), config.valueForKey(keys::kBluetoothAdapter))) return transport;
    return std::make_unique<UnavailableBluetooth>();
}

int runAgent(int argc, char** argv) {
    lnx::ThreadDispatch dispatch;
    // The event queue's thread starts with the agent, not with the first key typed.
    dispatch.startNextSerialQueue();
    ui::QtApplication* application = nullptr;
    lnx::TerminationSignals terminationSignals(dispatch, [&application] { application->terminate(); });
    lnx::SessionBus bus;
    // One decision picks the one agent, before it takes anything (port, air, class of device,
    // the usage question): the bus name, which the bus gives to one requester and queues none.
    lnx::DBusApplicationPresence presence(bus, dispatch, kAgentBundleId,
                                          {[&application](unsigned) { application->activateIgnoringOtherApps(true); },
                                           [&application] { application->terminate(); }, {}});
    if (!presence.ownsName()) return AgentAppDelegate::endAsSecondAgent(dispatch);

    const std::unique_ptr<QApplication> x11Application = ui::makeX11Application(argc, argv);
    // Alerts are the agent's only ordinary windows: closing one must not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    const std::string bundlePath = lnx::BundleLayout::mainBundlePath();
    lnx::BundleResources bundle(bundlePath);
    const Value info = bundle.infoDictionary();
    QApplication::setApplicationName(QString::fromStdString(info["CFBundleName"].stringValue()));
    QApplication::setApplicationDisplayName(QApplication::applicationName());
    QApplication::setApplicationVersion(QString::fromStdString(info["CFBundleShortVersionString"].stringValue()));

    ui::QtMainQueue mainQueue(dispatch);

    lnx::XdgFiles files;
    lnx::BundleSignature signature(bundlePath);
    lnx::DBusNotifications notifications(bus, dispatch);
    Config& config = Config::instance({files, signature, notifications});

    lnx::DBusWorkspace workspace(bus, dispatch, lnx::ApplicationRegistry::standard());
    lnx::SocketMessagePorts ports(dispatch);
    Interop interop(ports);
    lnx::XkbInputSources inputSources(dispatch);
    lnx::LocalMetricore metricore;
    const std::unique_ptr<bt::Bluetooth> bluetooth = makeBluetooth(dispatch, config);
    lnx::X11HotKeys hotKeys(dispatch);
    ui::ClipboardPasteboard pasteboard;
    ui::CanberraSound sound(bundlePath + "/Contents/Resources");
    ui::MessageBoxAlerts alerts;
    lnx::DesktopUserNotifications userNotifications(bus.connection(), "Morvala Bluetooth Service", "com.vostra.mvk.site");
    ui::QtApplication qtApplication([] {
        if (AgentAppDelegate* delegate = AgentAppDelegate::instance()) delegate->applicationWillTerminate();
    });
    application = &qtApplication;

    // The objects of the agent's interface definition.
    InputController input({dispatch, config, hotKeys, pasteboard, inputSources, bundle, *bluetooth, qtApplication, sound, metricore,
                           userNotifications, alerts});
    InputApplication inputApplication(dispatch, qtApplication);
    InputWindow inputWindow({inputApplication, input, dispatch, config, bundle, hotKeys});
    DeviceAlertController alert(dispatch, bundle);
    ui::DevicePromptWindow alertWindow(alert, bundle);
    alert.setWindow(&alertWindow);
    alert.windowDidLoad();
    // A tray program: neither the input window nor the prompt has a taskbar entry.
    lnx::X11ProcessType taskbar;
    taskbar.transformProcessType(ProcessApplicationType::kUIElement);
    for (QWidget* window : {static_cast<QWidget*>(&inputWindow), static_cast<QWidget*>(&alertWindow)})
        taskbar.applyToWindow(static_cast<std::uint32_t>(window->winId()));
    DevicesController devicesController(config);
    ui::QtMenu statusMenu(dispatch, [](const Value& hotKey) {
        const auto combo = readHotKeyDictionary(hotKey);
        return combo ? ui::shortcutText(*combo, true) : QString();
    });
    lnx::X11TrayColours trayColours;
    ui::TrayStatusBar statusBar(bundle, {QString::fromLatin1(kTrayIconName), [&] { return colourOf(trayColours.trayForeground()); },
                                         [&](const QRect& r) { return colourOf(trayColours.colourAround(r.x(), r.y(), r.width(), r.height())); }});

    AgentAppDelegate delegate({dispatch, *bluetooth, bundle, alerts, qtApplication, input, alert, config, devicesController, hotKeys,
                               workspace, interop, inputSources, metricore, statusBar, statusMenu},
                              {MORVALA_METRICORE_APPLICATION_ID, MORVALA_METRICORE_APPLICATION_KEY, userGuideURL(bundlePath)});
    buildStatusMenu(statusMenu, delegate);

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
    morvala::lnx::logToJournal("Morvala Bluetooth Service");
    try {
        return runAgent(argc, argv);
    } catch (const std::exception& error) {
        // Without a session bus the agent cannot reach the other programs.
        Log::info("Morvala agent cannot start: %s", error.what());
        return EXIT_FAILURE;
    }
}
