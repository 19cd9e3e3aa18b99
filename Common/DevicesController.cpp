/*
 * Keeps the list of device records in step with the store's "Devices" value. Merges arrive through
 * observation and replace the list; edits change the list and write it back whole through the
 * transformer. Such a write does not come back here, because the store's own observers hear only
 * about merges.
 */
#include "Common/DevicesController.h"

#include <vector>

#include "Common/ConfigKeys.h"

namespace morvala {

namespace {
}

DevicesController::DevicesController(Config& config) : config_(config) {
    // The initial option delivers the current value at registration, so the list is filled before
    // the first edit.
    config_.addObserver(*this, keys::kDevices, ObservingOptionNew | ObservingOptionInitial);
}

DevicesController::~DevicesController() { config_.removeObserver(*this, keys::kDevices); }

std::vector<std::shared_ptr<Device>> DevicesController::devices() const {
    std::vector<std::shared_ptr<Device>> out;
    for (const Value& element : content_.arrayValue()) {
        if (auto device = element.object<Device>()) out.push_back(std::move(device));
    }
    return out;
}

void DevicesController::addObject(std::shared_ptr<Device> device) {
    content_.append(Value(std::shared_ptr<ValueObject>(std::move(device))));
    objectsDidChange();
}

void DevicesController::removeObject(const std::shared_ptr<Device>& device) {
    // Matches the record itself, not its address; when nothing matches, nothing is written.
    const auto removed = std::erase_if(content_.mutableArray(), [&](const Value& element) { return element.object<Device>() == device; });
    if (removed) objectsDidChange();
}

void DevicesController::objectsDidChange() { config_.setValue(transformer_.reverseTransformedValue(content_), keys::kDevices); }

void DevicesController::observeValueForKeyPath(const std::string& keyPath, const Observable& object, const Change& change) {
    if (keyPath != keys::kDevices) return Observer::observeValueForKeyPath(keyPath, object, change);
    content_ = transformer_.transformedValue(change.newValue);
}

}  // namespace morvala
