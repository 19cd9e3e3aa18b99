// A small program with a real store, driven line by line on standard input, for the tests that
// run two programs against one Config.plist:
//   observe KEY            store observer of KEY; answers "observing KEY"
//   set KEY int|bool|string VALUE, remove KEY; answers "done"
//   get KEY                answers "value KEY <description or nil>"
//   path                   answers "path <the file>"
// Store observers print "changed KEY <description or nil>". "ready" comes once set up.
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "Common/Config.h"
#include "Platform/Linux/BundleSignature.h"
#include "Platform/Linux/DBusNotifications.h"
#include "Platform/Linux/SessionBus.h"
#include "Platform/Linux/ThreadDispatch.h"
#include "Platform/Linux/XdgFiles.h"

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

void perform(Config& config, Printer& printer, const std::string& line) {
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
    say("ready");

    std::thread input([&] {
        for (std::string line; std::getline(std::cin, line);) {
            dispatch.mainQueue().async([&config, &printer, line] { perform(config, printer, line); });
        }
        dispatch.stop();
    });
    dispatch.run();
    input.join();
    return 0;
}
