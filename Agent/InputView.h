#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "Agent/InputWindowAccess.h"
#include "Agent/TypingLayer.h"
#include "Foundation/Observation.h"
#include "Layers/Layer.h"
#include "Platform/Bundle.h"
#include "Platform/Dispatch.h"

namespace morvala {

class Config;
class Device;
class InputController;

// What the input view asks of the window it fills.
class InputViewWindow {
public:
    virtual ~InputViewWindow() = default;
    // makeKeyAndOrderFront: shown in front, with the keyboard.
    virtual void showWindow() = 0;
    // orderOut
    virtual void hideWindow() = 0;
};

// The input window's content: device picture and title, a spinner while connecting, the typing
// indicator once connected, and a transient error line, all as layers that follow the
// controller's "device" and "busy", the store's "DarkMode" and the view's "typing" and "error".
class InputView final : public Observable, public Observer, public InputViewAccess {
public:
    // Bundle pictures are SVG resources.
    static constexpr const char* kImageType = "svg";

    struct Parts {
        Dispatch& dispatch;
        InputController& controller;
        Config& config;
        const Bundle& bundle;
        InputViewWindow& window;
    };

    // Loads the view at its size: builds the layers and starts observing.
    InputView(Parts parts, layers::Size bounds);
    ~InputView() override;
    InputView(const InputView&) = delete;
    InputView& operator=(const InputView&) = delete;

    bool typing() const override { return typing_; }
    void setTyping(bool typing) override;
    const std::string& error() const { return error_; }
    void setError(const std::string& error) override;
    void setProgress(const std::string& progress) override;
    // "typing" and "error".
    Value valueForKey(const std::string& key) const override;
    void observeValueForKeyPath(const std::string& keyPath, const Observable& object, const Change& change) override;

    layers::LayerContext& layerContext() { return context_; }
    const layers::Layer& layer() const { return *root_; }
    const layers::TextLayer& textLayer() const { return *textLayer_; }
    const layers::TextLayer& errorLayer() const { return *errorLayer_; }
    const layers::Layer& imageLayer() const { return *imageLayer_; }
    const layers::Layer& spinnerLayer() const { return *spinnerLayer_; }
    const TypingLayer& typingLayer() const { return *typingLayer_; }
    layers::Color styledBackgroundColor() const { return styledBackgroundColor_; }

    // "DarkMode" holds a number that is true.
    bool isDarkMode() const;
    // The first "DeviceTypes" entry of that "type"; nil when none.
    Value deviceDescriptionByType(const std::string& type);
    // The theme's picture of the type, when the bundle has it.
    std::optional<std::string> iconImageFromDeviceType(const std::string& type);
    // The type's "color", red when it has none.
    layers::Color colorFromDeviceType(const std::string& type);

private:
    void buildLayers(layers::Size bounds);
    void typingChanged();
    void errorChanged();
    void deviceChanged(const std::shared_ptr<Device>& device);
    void showDevice(const std::shared_ptr<Device>& device);
    void clearDevice();
    void busyChanged(bool busy);
    // A device whose type has no picture shows the one its host's class of device says, as soon
    // as the connection knows the host.
    void pictureFromClassOfHost();
    void darkModeChanged();

    Parts parts_;
    layers::LayerContext context_;
    std::shared_ptr<layers::Layer> root_;
    std::shared_ptr<layers::TextLayer> textLayer_;
    std::shared_ptr<layers::TextLayer> errorLayer_;
    std::shared_ptr<layers::Layer> imageLayer_;
    std::shared_ptr<layers::Layer> spinnerLayer_;
    std::shared_ptr<TypingLayer> typingLayer_;
    layers::Color styledBackgroundColor_;

    std::atomic<bool> typing_{false};
    std::string error_;
    DelayedTaskId errorClearTask_ = 0;
    std::optional<Value> deviceTypes_;  // read on first use
};

}  // namespace morvala
