#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <sdbus-c++/sdbus-c++.h>

namespace morvala::test {

// A desktop's notification service (org.freedesktop.Notifications) on a bus of its own, which
// writes down every notification it is asked to show.
class FakeNotificationServer {
public:
    struct Shown {
        std::string applicationName;
        std::string icon;
        std::string summary;
        std::string body;
    };

    explicit FakeNotificationServer(const std::string& busAddress)
        : connection_(sdbus::createSessionBusConnectionWithAddress(busAddress)),
          object_(sdbus::createObject(*connection_, "/org/freedesktop/Notifications")) {
        object_->registerMethod("Notify")
            .onInterface("org.freedesktop.Notifications")
            .implementedAs([this](const std::string& application, std::uint32_t, const std::string& icon, const std::string& summary,
                                  const std::string& body, const std::vector<std::string>&,
                                  const std::map<std::string, sdbus::Variant>&, std::int32_t) {
                std::lock_guard lock(mutex_);
                shown_.push_back({application, icon, summary, body});
                changed_.notify_all();
                return static_cast<std::uint32_t>(shown_.size());
            });
        object_->finishRegistration();
        connection_->requestName("org.freedesktop.Notifications");
        connection_->enterEventLoopAsync();
    }
    ~FakeNotificationServer() { connection_->leaveEventLoop(); }

    // Every notification so far, once there are at least `count` of them or the time is up.
    std::vector<Shown> waitFor(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(15)) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, timeout, [&] { return shown_.size() >= count; });
        return shown_;
    }

private:
    std::unique_ptr<sdbus::IConnection> connection_;
    std::unique_ptr<sdbus::IObject> object_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Shown> shown_;
};

}  // namespace morvala::test
