#include "Platform/Linux/Bus/DBusApplicationPresence.h"

#include <sdbus-c++/sdbus-c++.h>

#include "Foundation/Log.h"
#include "Platform/Linux/Bus/DBusApplication.h"

namespace morvala::lnx {

DBusApplicationPresence::DBusApplicationPresence(SessionBus& bus, Dispatch& dispatch, const std::string& bundleIdentifier,
                                                 Handlers handlers)
    : bus_(bus), name_(bundleIdentifier), handlers_(std::make_shared<Handlers>(std::move(handlers))) {
    std::weak_ptr<Handlers> weak = handlers_;
    object_ = sdbus::createObject(bus.connection(), kApplicationPath);
    object_->registerMethod(kActivateMethod).onInterface(kApplicationInterface).implementedAs([weak, &dispatch](uint32_t options) {
        dispatch.mainQueue().async([weak, options] {
            if (auto h = weak.lock(); h && h->activate) h->activate(options);
        });
    });
    object_->registerMethod(kTerminateMethod).onInterface(kApplicationInterface).implementedAs([weak, &dispatch]() {
        dispatch.mainQueue().async([weak] {
            if (auto h = weak.lock(); h && h->terminate) h->terminate();
        });
    });
    object_->finishRegistration();
    if (name_.empty()) return;
    try {
        bus.connection().requestName(name_);
        ownsName_ = true;
    } catch (const sdbus::Error& error) {
        Log::info("Unable to own the bus name '%@': %@", name_, error.getMessage());
    }
}

DBusApplicationPresence::~DBusApplicationPresence() {
    if (!ownsName_) return;
    try {
        bus_.connection().releaseName(name_);
    } catch (const sdbus::Error&) {
        // The bus is going away with the program anyway.
    }
}

}  // namespace morvala::lnx
