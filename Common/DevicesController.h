#pragma once

#include <memory>
#include <vector>

#include "Common/Config.h"
#include "Common/Device.h"
#include "Common/DevicesTransformer.h"
#include "Foundation/Observation.h"

namespace morvala {

// A program's device list: the store's "Devices" seen through DevicesTransformer, in stored order.
// Changes made here are written back whole; a new "Devices" from the other program gives fresh
// records.
class DevicesController final : public Observer {
public:
    explicit DevicesController(Config& config);
    ~DevicesController() override;
    DevicesController(const DevicesController&) = delete;
    DevicesController& operator=(const DevicesController&) = delete;

    // Every element of the list: Device objects, and any stored entry that is no record.
    const Value& arrangedObjects() const { return content_; }
    // The Device objects of the list, in order.
    std::vector<std::shared_ptr<Device>> devices() const;
    // Appends the record and stores the extended list.
    void addObject(std::shared_ptr<Device> device);
    // Takes the record out of the list and stores the rest; a record not in the list changes nothing.
    void removeObject(const std::shared_ptr<Device>& device);
    // Stores the list again after one of its records was edited.
    void objectsDidChange();

    void observeValueForKeyPath(const std::string& keyPath, const Observable& object, const Change& change) override;

private:
    Config& config_;
    DevicesTransformer transformer_;
    Value content_;
};

}  // namespace morvala
