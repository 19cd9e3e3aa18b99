/*
 * Broadcasts a notification's name as a signal and runs the handlers of the observers registered
 * for that name. Each observer has its own match on the bus; its callback compares the names on
 * the bus thread and queues the handler to the main queue only when they are equal. The
 * observation handed to the caller owns both the match and the registration, so destroying it ends
 * both.
 */
#include "Platform/Linux/Bus/DBusNotifications.h"

#include <sdbus-c++/sdbus-c++.h>

#include "Foundation/Log.h"

namespace morvala::lnx {

namespace {

const char* const kInterface = "com.vostra.mvk.Notifications";
const char* const kMember = "Posted";
const char* const kPath = "/com/vostra/mvk/Notifications";

// What a registration shares with the bus thread and the tasks it queues; the tasks hold it
// weakly, so an observer removed before its task runs hears nothing.
struct Registration {
    std::string name;
    Notifications::Handler handler;
};

}  // namespace

// Members are destroyed in reverse order: slot_ goes first and ends the match, then registration_
// goes, and tasks already queued can no longer lock it.
class DBusNotifications::Observation final : public NotificationObservation {
public:
    Observation(std::shared_ptr<Registration> registration, sdbus::Slot slot)
        : registration_(std::move(registration)), slot_(std::move(slot)) {}

private:
    std::shared_ptr<Registration> registration_;
    sdbus::Slot slot_;
};

DBusNotifications::DBusNotifications(SessionBus& bus, Dispatch& dispatch)
    : bus_(bus), dispatch_(dispatch), object_(sdbus::createObject(bus.connection(), kPath)) {
    object_->registerSignal(kInterface, kMember, "s");
    object_->finishRegistration();
}

DBusNotifications::~DBusNotifications() = default;

void DBusNotifications::postNotificationName(const std::string& name) {
    try {
        object_->emitSignal(kMember).onInterface(kInterface).withArguments(name);
    } catch (const sdbus::Error& error) {
        Log::info("Unable to post notification '%@': %@", name, error.getMessage());
    }
}

std::unique_ptr<NotificationObservation> DBusNotifications::addObserver(const std::string& name, Handler handler) {
    auto registration = std::make_shared<Registration>(Registration{name, std::move(handler)});
    std::weak_ptr<Registration> weak = registration;
    // A local reference lets the callback capture the dispatcher instead of this, so the
    // dispatcher must outlive the observation.
    Dispatch& dispatch = dispatch_;
    // The rule does not filter by the posted name: an observer of "A" also receives "B", and the
    // callback drops it.
    const std::string rule = std::string("type='signal',interface='") + kInterface + "',member='" + kMember + "',path='" + kPath + "'";
    sdbus::Slot slot;
    try {
        slot = bus_.connection().addMatch(rule, [weak, &dispatch](sdbus::Message& message) {
            std::string posted;
            try {
                message >> posted;
            } catch (const sdbus::Error&) {
                return;  // a malformed signal from some other program
            }
            auto alive = weak.lock();
            if (!alive || posted != alive->name) return;
            dispatch.mainQueue().async([weak] {
                if (auto current = weak.lock()) current->handler();
            });
        });
    } catch (const sdbus::Error& error) {
        Log::info("Unable to observe notification '%@': %@", name, error.getMessage());
    }
    // When the match could not be added, the slot is empty and the caller still gets an
    // observation, never null; it just hears nothing.
    return std::make_unique<Observation>(std::move(registration), std::move(slot));
}

}  // namespace morvala::lnx
