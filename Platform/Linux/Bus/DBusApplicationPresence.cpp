/*
 * Exports an object whose three methods pass remote calls on to the program's handlers, then asks
 * the bus daemon for the bundle identifier as a name. The calls arrive on the bus thread and are
 * requeued to the main queue, where the handlers run. The static reopen is the calling side of the
 * same interface, for a program that did not get the name.
 */
#include "Platform/Linux/Bus/DBusApplicationPresence.h"

#include <cstdint>

#include <sdbus-c++/sdbus-c++.h>

#include "Foundation/Log.h"
#include "Platform/Linux/Bus/DBusApplication.h"

namespace morvala::lnx {

namespace {
const char* const kDaemon = "org.freedesktop.DBus";
const char* const kDaemonPath = "/org/freedesktop/DBus";
// D-Bus, RequestName: DBUS_NAME_FLAG_DO_NOT_QUEUE, DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER.
constexpr std::uint32_t kDoNotQueue = 4;
constexpr std::uint32_t kPrimaryOwner = 1;
}  // namespace

DBusApplicationPresence::DBusApplicationPresence(SessionBus& bus, Dispatch& dispatch, const std::string& bundleIdentifier,
                                                 Handlers handlers)
    : bus_(bus), name_(bundleIdentifier), handlers_(std::make_shared<Handlers>(std::move(handlers))) {
    // The queued tasks hold the handlers weakly and never capture this, so a call still queued
    // when the object is destroyed finds nothing to lock and does nothing.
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
    object_->registerMethod(kReopenMethod).onInterface(kApplicationInterface).implementedAs([weak, &dispatch]() {
        dispatch.mainQueue().async([weak] {
            if (auto h = weak.lock(); h && h->reopen) h->reopen();
        });
    });
    // The methods are exported before the name is requested, so a program that sees the name owned
    // can call them at once.
    object_->finishRegistration();
    if (name_.empty()) return;
    // The bus decides atomically: one requester owns the name, the others are refused and never
    // queued, so a later owner cannot appear behind the program's back.
    try {
        std::uint32_t reply = 0;
        auto daemon = sdbus::createProxy(bus.connection(), kDaemon, kDaemonPath);
        daemon->callMethod("RequestName").onInterface(kDaemon).withArguments(name_, kDoNotQueue).storeResultsTo(reply);
        // A name held by another connection answers 3, not 1, so ownsName_ stays false; an error
        // leaves it false too.
        ownsName_ = reply == kPrimaryOwner;
    } catch (const sdbus::Error& error) {
        Log::info("Unable to own the bus name '%@': %@", name_, error.getMessage());
    }
}

bool DBusApplicationPresence::reopen(SessionBus& bus, const std::string& bundleIdentifier) {
    try {
        auto proxy = sdbus::createProxy(bus.connection(), bundleIdentifier, kApplicationPath);
        // No reply is awaited, so true means that the call was sent, not that the other program
        // has come forward.
        proxy->callMethod(kReopenMethod).onInterface(kApplicationInterface).dontExpectReply();
        return true;
    } catch (const sdbus::Error& error) {
        Log::info("Unable to reach application '%@': %@", bundleIdentifier, error.getMessage());
        return false;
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
