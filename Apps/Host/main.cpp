// morvala-host: a Bluetooth HID host on the command line. It connects to a keyboard (the agent)
// or waits for it, reads its HID record and report descriptor, sends control messages, and
// prints what the keyboard sends: raw reports, or the text they type in an XKB layout.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Apps/Host/HostSession.h"
#include "Platform/BluetoothAddress.h"
#include "Platform/Linux/Process/ThreadDispatch.h"
#include "Platform/Linux/Virtual/VirtualBluetooth.h"

namespace {

using namespace morvala;

// The defaults named here are plain text, so a change to those in main() or HostOptions has to be
// repeated by hand.
constexpr const char* kHelp =
    "Usage: morvala-host [OPTION]...\n"
    "A Bluetooth HID host: connects to the Morvala keyboard, or waits for it to connect, and\n"
    "prints what it types; media keys as the key a Linux host makes of them, as <KEY_VOLUMEUP>.\n"
    "\n"
    "  --keyboard ADDRESS   connect to the keyboard at ADDRESS (default 02-4d-56-00-00-01)\n"
    "  --wait               wait for the keyboard to connect instead; it has to know this host\n"
    "  --address ADDRESS    this host's address (default 02-4d-56-00-00-10)\n"
    "  --name NAME          this host's name (default \"Morvala Host\")\n"
    "  --class HEX          this host's class of device (default 0x10010c, a laptop)\n"
    "  --raw                print each report as bytes, and the control answers\n"
    "  --layout LAYOUT      decode in this XKB layout, as \"de\" or \"de(nodeadkeys)\"\n"
    "                       (default: the display's current layout)\n"
    "  --send HEX           a control message, as \"71\" or \"41 01\", \"\" for an empty one;\n"
    "                       may repeat (default: one SET_PROTOCOL for report protocol, 71)\n"
    "  --drop WHAT          after --after reports, close the interrupt or control channel or\n"
    "                       drop the link (interrupt, control, link)\n"
    "  --after N            reports to receive before --drop\n"
    "  --timeout SECONDS    how long to wait for the keyboard (default 30)\n"
    "  --help               show this text\n"
    "\n"
    "The keyboard is reached over the virtual Bluetooth transport: local sockets of this user.\n"
    "Exit status: 0 when the keyboard ended the connection or the link dropped, 1 on a failure,\n"
    "2 on bad usage.\n";

// Returns the exit status for bad usage, so a failed check in main() can print and leave in one
// statement.
int usage(const std::string& sentence) {
    std::fprintf(stderr, "morvala-host: %s\nTry 'morvala-host --help'.\n", sentence.c_str());
    return 2;
}

// Separators are dropped wherever they stand, so "41 01", "41:01" and "4101" all give 0x41, 0x01.
// An odd digit count or any other character, such as the x of "0x71", gives nullopt. Empty text
// gives an empty message instead, which is what lets --send "" through.
std::optional<Data> hexBytes(const std::string& text) {
    Data out;
    std::string digits;
    for (char c : text) {
        if (c == ' ' || c == ':' || c == '-') continue;
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
        digits += c;
    }
    if (digits.size() % 2) return std::nullopt;
    for (std::size_t i = 0; i < digits.size(); i += 2) out.push_back(static_cast<std::uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return out;
}

// Owns the Bluetooth port that it hands out by reference, so it has to outlive whatever uses that
// port.
class VirtualTransport final : public host::HostTransport {
public:
    VirtualTransport(Dispatch& dispatch, lnx::air::Identity identity) : bluetooth_(dispatch, std::move(identity)) {}
    bt::Bluetooth& bluetooth() override { return bluetooth_; }
    std::optional<Array> serviceRecordsOf(const std::string& address) override { return lnx::VirtualBluetooth::serviceRecordsOf(address); }

private:
    lnx::VirtualBluetooth bluetooth_;
};

}  // namespace

// Options are read left to right, and the first bad one ends the program before any Bluetooth
// object exists. A repeated option replaces its earlier value, except --send, which adds a message
// each time. The dispatch, transport and session are built only once every check has passed.
int main(int argc, char** argv) {
    host::HostOptions options;
    options.keyboard = lnx::VirtualBluetooth::kAgentAddress;
    lnx::air::Identity identity{"02-4d-56-00-00-10", "Morvala Host", 0x10010C};
    std::string layout;
    bool sendGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Advances the loop's own index, so the value is not read again as an option. It takes
        // whatever comes next, even text that starts with dashes, and gives nullopt only at the
        // end of the arguments.
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc) return std::nullopt;
            return std::string(argv[++i]);
        };
        if (arg == "--help") {
            std::fputs(kHelp, stdout);
            return 0;
        } else if (arg == "--wait") {
            // An empty address means waiting. A later --keyboard fills it again, so the last of
            // the two options counts.
            options.keyboard.clear();
        } else if (arg == "--raw") {
            options.raw = true;
        } else if (arg == "--keyboard" || arg == "--address") {
            const auto v = value();
            // The address is parsed and then formatted again, so the rest of the program sees one
            // spelling however it was typed.
            const auto address = v ? bt::parseAddress(*v) : std::nullopt;
            if (!address) return usage(arg + " needs an address as 00-1b-dc-0a-0b-0c");
            (arg == "--keyboard" ? options.keyboard : identity.address) = bt::formatAddress(*address);
        } else if (arg == "--name") {
            const auto v = value();
            if (!v) return usage("--name needs a name");
            identity.name = *v;
        } else if (arg == "--class") {
            const auto v = value();
            char* end = nullptr;
            const unsigned long c = v ? std::strtoul(v->c_str(), &end, 16) : 0;
            // The test of v must come first, because end is still null when there was no value.
            // Leftover text is refused: "10010g" stops at the g.
            if (!v || *end || c > 0xFFFFFF) return usage("--class needs a 24-bit hex number");
            identity.classOfDevice = static_cast<std::uint32_t>(c);
        } else if (arg == "--layout") {
            const auto v = value();
            if (!v) return usage("--layout needs a layout name");
            layout = *v;
        } else if (arg == "--send") {
            const auto v = value();
            const auto bytes = v ? hexBytes(*v) : std::nullopt;
            if (!bytes) return usage("--send needs bytes in hex, as \"41 01\"");
            options.control.push_back(*bytes);
            sendGiven = true;
        } else if (arg == "--drop") {
            const auto v = value().value_or("");
            if (v == "interrupt") options.drop = host::HostOptions::Drop::Interrupt;
            else if (v == "control") options.drop = host::HostOptions::Drop::Control;
            else if (v == "link") options.drop = host::HostOptions::Drop::Link;
            else return usage("--drop takes interrupt, control or link");
        } else if (arg == "--after") {
            const auto v = value();
            char* end = nullptr;
            const unsigned long n = v ? std::strtoul(v->c_str(), &end, 10) : 0;
            // Zero is refused because dropAfterReports uses it for "not given", which the check
            // after the loop relies on.
            if (!v || *end || n == 0) return usage("--after needs a positive number");
            options.dropAfterReports = static_cast<unsigned>(n);
        } else if (arg == "--timeout") {
            const auto v = value();
            char* end = nullptr;
            const double s = v ? std::strtod(v->c_str(), &end) : 0;
            if (!v || *end || s <= 0) return usage("--timeout needs a number of seconds");
            options.timeoutSeconds = s;
        } else {
            return usage("unknown option " + arg);
        }
    }
    // Checked after the loop because --drop and --after may come in either order.
    if (options.drop != host::HostOptions::Drop::None && options.dropAfterReports == 0) return usage("--drop needs --after");
    // An explicit --send "" counts as given, so the empty message then goes out without the
    // default one.
    if (!sendGiven) options.control.push_back({0x71});

    std::optional<host::HostKeymap> keymap;
    // With --raw the keymap stays empty and no layout is looked up, so --layout goes unused and a
    // machine without a usable layout can still print bytes.
    if (!options.raw) {
        keymap = layout.empty() ? host::currentKeymap() : host::keymapNamed(layout);
        if (!keymap) return usage("no XKB layout " + (layout.empty() ? std::string("to use") : "'" + layout + "'"));
        std::fprintf(stderr, "Decoding in %s\n", keymap->name.c_str());
    }

    // Keep the order of these objects: locals are destroyed in reverse, so the session goes before
    // the transport and the dispatch it holds references to.
    lnx::ThreadDispatch dispatch;
    VirtualTransport transport(dispatch, identity);
    int status = 0;
    host::HostSession session(dispatch, transport, options, std::move(keymap), stdout, stderr, [&](int s) {
        // Stored before the dispatch is stopped, so the status is in place when run() returns.
        status = s;
        dispatch.stop();
    });
    // The session belongs on the main queue, so its start is queued there instead of being called
    // directly.
    dispatch.mainQueue().async([&] { session.start(); });
    dispatch.run();
    return status;
}
