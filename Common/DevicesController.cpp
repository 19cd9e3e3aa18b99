#include "Common/DevicesController.h"

namespace morvala {

namespace {
constexpr const char* kDevices = "Devices";
}

DevicesController::DevicesController(Config& config) : config_(config) {
    config_.addObserver(*this, kDevices, ObservingOptionNew | ObservingOptionInitial);
}

DevicesController::~DevicesController() { config_.removeObserver(*this, kDevices); }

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

void DevicesController::objectsDidChange() { config_.setValue(transformer_.reverseTransformedValue(content_), kDevices); }

void DevicesController::observeValueForKeyPath(const std::string& keyPath, const Observable& object, const Change& change) {
    if (keyPath != kDevices) return Observer::observeValueForKeyPath(keyPath, object, change);
    content_ = transformer_.transformedValue(change.newValue);
}

}  // namespace morvala
