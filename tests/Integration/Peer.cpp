// A small program in a bundle, for the tests that run real programs: it has a real store, owns
// its bundle identifier on the session bus, and is driven line by line on standard input:
//   observe KEY            store observer of KEY; answers "observing KEY"
//   set KEY int|bool|string VALUE, remove KEY; answers "done"
//   get KEY                answers "value KEY <description or nil>"
//   path                   answers "path <the file>"
//   own NAME               also owns that bus name; answers "owning NAME"
// Store observers print "changed KEY <description or nil>"; an activation prints
// "activated OPTIONS", a termination request "terminating" before the program ends. "ready"
// comes once it is set up.
#include <unistd.h>

#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "Common/Config.h"
#include "Platform/Linux/Files/BundleLayout.h"
#include "Platform/Linux/Files/BundleSignature.h"
#include "Platform/Linux/Bus/DBusApplicationPresence.h"
#include "Platform/Linux/Bus/DBusNotifications.h"
#include "Platform/Linux/Bus/SessionBus.h"
#include "Platform/Linux/Process/ThreadDispatch.h"
#include "Platform/Linux/Files/XdgFiles.h"

namespace {

using namespace morvala;

void say(const std::string& line) {
    std::cout << line << std::endl;
}

std::string describe(const Value& value) { return value.isNil() ? "nil" : value.description(); }

struct Printer final : Observer {
    void observeValueForKeyPath(const std::string& keyPath, const Observable&, const Change& change) override {
        say("changed " + keyPath + " " + describe(change.newValue));
    }
};

Value parse(const std::string& kind, const std::string& text) {
    if (kind == "int") return Value(std::stoll(text));
    if (kind == "bool") return Value(text == "1");
    return Value(text);
}

void perform(Config& config, Printer& printer, lnx::SessionBus& bus, const std::string& line) {
    std::istringstream in(line);
    std::string command, key, kind, text;
    in >> command >> key;
    if (command == "observe") {
        config.addObserver(printer, key, ObservingOptionNew);
        say("observing " + key);
    } else if (command == "set") {
        in >> kind;
        std::getline(in >> std::ws, text);
        config.setValue(parse(kind, text), key);
        say("done");
    } else if (command == "remove") {
        config.setValue(Value(), key);
        say("done");
    } else if (command == "get") {
        say("value " + key + " " + describe(config.valueForKey(key)));
    } else if (command == "path") {
        say("path " + config.path());
    } else if (command == "own") {
        bus.connection().requestName(key);
        say("owning " + key);
    }
}

}  // namespace

int main() {
    lnx::ThreadDispatch dispatch;
    lnx::SessionBus bus;
    lnx::XdgFiles files;
    lnx::BundleSignature signature;
    lnx::DBusNotifications notifications(bus, dispatch);
    Config& config = Config::instance({files, signature, notifications});
    Printer printer;
    lnx::DBusApplicationPresence presence(bus, dispatch, lnx::BundleLayout::bundleIdentifier(lnx::BundleLayout::mainBundlePath()),
                                          {[](unsigned options) { say("activated " + std::to_string(options)); },
                                           [&dispatch] {
                                               say("terminating");
                                               dispatch.stop();
                                           },
                                           [] { say("reopened"); }});
    say("ready");

    // Launched programs have no input: they run until asked to quit, or half a minute, so that
    // none outlives a failed test for long.
    std::thread([&] {
        for (std::string line; std::getline(std::cin, line);) {
            dispatch.mainQueue().async([&config, &printer, &bus, line] { perform(config, printer, bus, line); });
        }
        dispatch.after(seconds(30), [&dispatch] { dispatch.stop(); });
    }).detach();
    dispatch.run();
    // The input thread may still wait for a line: end without unwinding under it.
    std::cout.flush();
    ::_exit(0);
}
