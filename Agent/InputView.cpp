/*
 * Draws the input view from layers and keeps them in step with observed values. Changes, the
 * view's own "typing" and "error" included, arrive in observeValueForKeyPath, which picks a
 * handler by key. A new device shows the window and fades in picture, title and spinner; the end
 * of "busy" swaps the spinner for the typing indicator; a lost device fades these out and then
 * hides the window. The picture may come late, so both showDevice and busyChanged try to fill it
 * in. The layers have to exist before observing starts.
 */
#include "Agent/InputView.h"

#include <numbers>

#include "Agent/DeviceClass.h"
#include "Agent/InputController.h"
#include "Common/Config.h"
#include "Common/ConfigKeys.h"
#include "Common/Device.h"
#include "Foundation/Log.h"
#include "Foundation/PropertyList.h"

namespace morvala {

using layers::Color;
using layers::TimingFunction;
using layers::Transaction;

namespace {

constexpr const char* kTyping = "typing";
constexpr const char* kError = "error";
constexpr const char* kDevice = "device";
constexpr const char* kBusy = "busy";

constexpr const char* kTitleFont = "Helvetica Neue";
constexpr double kTitleFontSize = 15;
constexpr double kErrorFontSize = 13;
constexpr double kRootCornerRadius = 16;
constexpr double kFadeDuration = 0.25;
constexpr std::uint64_t kErrorShownFor = seconds(1.0);
constexpr Color kErrorTextColor{1.0, 76 / 255.0, 76 / 255.0, 1};

// What changes with dark mode. The spinner is the name of its picture; pictureSuffix ends the
// resource name of a device picture.
struct Theme {
    Color background;
    Color title;
    const char* spinner;
    Color border;
    const char* pictureSuffix;
};

constexpr Theme kDarkTheme{Color::white(16 / 255.0, 0.8), Color::white(226 / 255.0, 1), "loadingIconWhite", Color::clear(), "Black"};
constexpr Theme kLightTheme{{1.0, 252 / 255.0, 253 / 255.0, 1}, {39 / 255.0, 49 / 255.0, 64 / 255.0, 1}, "loadingIconBlack",
                            Color::white(0.5, 0.5), "White"};

// The two angles are a full turn apart, so with linear timing the endless repeat shows no jump. At
// half speed the 0.4 s turn takes 0.8 s.
layers::Animation spinAnimation() {
    auto spin = layers::Animation::basic("transform.rotation", std::numbers::pi, -std::numbers::pi);
    spin.duration = 0.4;
    spin.speed = 0.5;
    spin.timingFunction = TimingFunction::linear();
    spin.repeatCount = layers::Animation::kInfinite;
    spin.removedOnCompletion = false;
    return spin;
}

}  // namespace

InputView::InputView(Parts parts, layers::Size bounds) : parts_(parts), context_(parts.dispatch) {
    // The layers come first: the dark mode observer below asks for the initial value, and
    // darkModeChanged then writes to the root, title and spinner at once.
    buildLayers(bounds);
    addObserver(*this, kTyping, ObservingOptionNew);
    addObserver(*this, kError, ObservingOptionNew);
    parts_.controller.addObserver(*this, kDevice, ObservingOptionNew);
    parts_.controller.addObserver(*this, kBusy, ObservingOptionNew);
    parts_.config.addObserver(*this, keys::kDarkMode, ObservingOptionNew | ObservingOptionInitial);
}

// The view's own two keys need no removal here, since subject and observer are the same object.
// The pending clear is cancelled because it would call setError on a destroyed view.
InputView::~InputView() {
    parts_.config.removeObserver(*this, keys::kDarkMode);
    parts_.controller.removeObserver(*this, kBusy);
    parts_.controller.removeObserver(*this, kDevice);
    parts_.dispatch.cancel(errorClearTask_);
}

void InputView::buildLayers(layers::Size bounds) {
    const double w = bounds.width, h = bounds.height;
    root_ = layers::Layer::layer(context_);
    root_->setAnchorPoint({0, 0});
    root_->setBounds(bounds);
    root_->setCornerRadius(kRootCornerRadius);
    root_->setBackgroundColor(Color::clear());

    // With the anchor at y = 1 a text reaches from y - height to y. The title is 17 high and spans
    // h/2 - 81 to h/2 - 64, so the error line, placed at h/2 - 81, meets it without a gap.
    auto textLayer = [&](double fontSize, double y) {
        auto text = layers::TextLayer::layer(context_);
        text->setAnchorPoint({0, 1});
        text->setBounds({w, fontSize + 2});
        text->setPosition({0, y});
        text->setFontName(kTitleFont);
        text->setFontSize(fontSize);
        text->setAlignmentMode(layers::TextAlignment::Center);
        return text;
    };
    textLayer_ = textLayer(kTitleFontSize, h / 2 - 64);
    errorLayer_ = textLayer(kErrorFontSize, h / 2 - 81);
    errorLayer_->setForegroundColor(kErrorTextColor);

    imageLayer_ = layers::Layer::layer(context_);
    imageLayer_->setAnchorPoint({0.5, 0.5});
    imageLayer_->setBounds({180, 138});
    imageLayer_->setPosition({w / 2, h / 2 + 19});
    imageLayer_->setContentsGravity(layers::ContentsGravity::ResizeAspect);

    spinnerLayer_ = layers::Layer::layer(context_);
    spinnerLayer_->setAnchorPoint({0.5, 0.5});
    spinnerLayer_->setBounds({28, 28});
    spinnerLayer_->setPosition({w / 2, h / 2 + 25});
    spinnerLayer_->setContentsGravity(layers::ContentsGravity::ResizeAspect);
    // The spin belongs to the layer's insertion: adding the spinner in showDevice starts it, with
    // no separate call.
    spinnerLayer_->setActionForKey("onOrderIn", spinAnimation());

    context_.setShownRoot(root_.get(), true);
    // The error line is attached from the start and clearDevice leaves it there, so an error can
    // show without a device. The typing indicator below is built but stays detached until
    // busyChanged adds it.
    root_->addSublayer(errorLayer_);

    typingLayer_ = TypingLayer::layer(context_);
    typingLayer_->setPosition({w / 2, h / 2 + 25});
}

void InputView::setTyping(bool typing) {
    typing_ = typing;
    // The value is stored before the notification, so that an observer that reads it back through
    // valueForKey gets the new one.
    didChangeValueForKey(kTyping);
}

void InputView::setError(const std::string& error) {
    error_ = error;
    didChangeValueForKey(kError);
}

void InputView::setProgress(const std::string& progress) {
    const std::shared_ptr<Device> device = parts_.controller.device();
    // Progress borrows the title's layer. Empty progress restores the device's title, or leaves
    // the line blank when there is no device.
    textLayer_->setString(!progress.empty() ? progress : device ? device->title() : std::string());
}

Value InputView::valueForKey(const std::string& key) const {
    if (key == kTyping) return Value(typing_.load());
    if (key == kError) return Value(error_);
    return {};
}

void InputView::observeValueForKeyPath(const std::string& keyPath, const Observable& object, const Change& change) {
    // The key alone decides; the sending object is not looked at, so the five keys must stay
    // distinct.
    if (keyPath == kTyping) return typingChanged();
    if (keyPath == kError) return errorChanged();
    if (keyPath == kDevice) return deviceChanged(change.newValue.object<Device>());
    if (keyPath == kBusy) return busyChanged(change.newValue.boolValue());
    if (keyPath == keys::kDarkMode) return darkModeChanged();
    Observer::observeValueForKeyPath(keyPath, object, change);
}

void InputView::typingChanged() { typingLayer_->setWaiting(!typing_); }

void InputView::errorChanged() {
    errorLayer_->setString(error_);
    // The clear itself comes through here with an empty text and must not schedule another one.
    if (error_.empty()) return;
    // Each new error gets its full second: after errors at 0 s and 0.6 s, the line clears at 1.6
    // s, not at 1 s.
    parts_.dispatch.cancel(errorClearTask_);
    errorClearTask_ = parts_.dispatch.after(kErrorShownFor, [this] {
        // This task has run, so its id is dropped before a later error or the destructor could
        // cancel it.
        errorClearTask_ = 0;
        setError({});
    });
}

void InputView::deviceChanged(const std::shared_ptr<Device>& device) {
    if (device)
        showDevice(device);
    else
        clearDevice();
}

void InputView::showDevice(const std::shared_ptr<Device>& device) {
    {
        Transaction transaction(context_, {});
        textLayer_->setString(device->title());
        // Without a picture for the type the contents become empty, which also removes the
        // previous device's picture. pictureFromClassOfHost below fills in only empty contents, so
        // it has to come after this.
        imageLayer_->setContents(iconImageFromDeviceType(device->type()).value_or(""));
        typingLayer_->setBackgroundColor(colorFromDeviceType(device->type()));
        pictureFromClassOfHost();
    }
    // The main queue runs these two steps in order: the window is up before the fade starts, and
    // the layers already hold the new device's content when they are added.
    parts_.dispatch.mainQueue().async([this] { parts_.window.showWindow(); });
    parts_.dispatch.mainQueue().async([this] {
        Transaction transaction(context_, {kFadeDuration, TimingFunction::easeOut(), {}});
        root_->setBackgroundColor(styledBackgroundColor_);
        root_->setBorderWidth(1.0);
        root_->addSublayer(imageLayer_);
        root_->addSublayer(textLayer_);
        root_->addSublayer(spinnerLayer_);
    });
}

void InputView::clearDevice() {
    // Title and picture are emptied after the fade, so that they don't vanish at its start.
    auto completion = [this] {
        // A device set again during the fade keeps its window.
        if (parts_.controller.device()) return;
        parts_.window.hideWindow();
        textLayer_->setString({});
        imageLayer_->setContents({});
    };
    Transaction transaction(context_, {kFadeDuration, TimingFunction::easeOut(), completion});
    root_->setBackgroundColor(Color::clear());
    root_->setBorderWidth(0);
    imageLayer_->removeFromSuperlayer();
    textLayer_->removeFromSuperlayer();
    spinnerLayer_->removeFromSuperlayer();
    typingLayer_->removeFromSuperlayer();
}

void InputView::busyChanged(bool busy) {
    // Tried on both edges of "busy", since the host may have become known since showDevice ran.
    if (parts_.controller.device()) pictureFromClassOfHost();
    if (busy) {
        typingLayer_->removeAllAnimations();
        typingLayer_->removeFromSuperlayer();
        return;
    }
    // The last teardown step ends "busy" too, with no device left to show as connected.
    if (!parts_.controller.device()) return;
    // The spin repeats without end and is not removed on completion, so it is taken off
    // explicitly.
    spinnerLayer_->removeAllAnimations();
    spinnerLayer_->removeFromSuperlayer();
    root_->addSublayer(typingLayer_);
    typingLayer_->setWaiting(false);
    typingLayer_->setWaiting(true);
}

void InputView::pictureFromClassOfHost() {
    if (!imageLayer_->contents().empty()) return;
    const auto remote = parts_.controller.service();
    const std::string type = remote ? deviceTypeOfClass(remote->classOfDevice()) : std::string();
    if (type.empty()) return;
    if (auto picture = iconImageFromDeviceType(type)) imageLayer_->setContents(*picture);
}

void InputView::darkModeChanged() {
    const bool dark = isDarkMode();
    const Theme& theme = dark ? kDarkTheme : kLightTheme;
    // Only stored here: showDevice applies it, so the root stays clear while no device is shown.
    styledBackgroundColor_ = theme.background;
    textLayer_->setForegroundColor(theme.title);
    spinnerLayer_->setContents(theme.spinner);
    root_->setBorderColor(theme.border);
    Log::info("Background color is %s", dark ? "Dark" : "Light");
}

bool InputView::isDarkMode() const {
    const Value value = parts_.config.valueForKey(keys::kDarkMode);
    // A missing or non-number value counts as light.
    return value.isNumber() && value.boolValue();
}

Value InputView::deviceDescriptionByType(const std::string& type) {
    if (!deviceTypes_) {
        // The empty array is stored before reading, so a missing or unusable resource is not read
        // again and the search below finds nothing.
        deviceTypes_ = Value::array();
        if (auto bytes = parts_.bundle.contentsOfResource("DeviceTypes", "plist")) {
            Value types = PropertyList::decode(*bytes).value;
            if (types.isArray()) deviceTypes_ = types;
        }
    }
    for (const Value& description : deviceTypes_->arrayValue())
        if (description["type"].isString() && description["type"].stringValue() == type) return description;
    return {};
}

std::optional<std::string> InputView::iconImageFromDeviceType(const std::string& type) {
    // Type "x" in the dark theme gives "xIconBlack". The bundle is asked only whether that
    // resource exists; the name is what the layer gets as contents.
    std::string name = type + "Icon" + (isDarkMode() ? kDarkTheme : kLightTheme).pictureSuffix;
    if (!parts_.bundle.contentsOfResource(name, kImageType)) return std::nullopt;
    return name;
}

Color InputView::colorFromDeviceType(const std::string& type) {
    const Value color = deviceDescriptionByType(type)["color"];
    if (!color) return {1, 0, 0, 1};
    auto component = [&](const char* key) {
        const Value value = color[key];
        // Components are given on a 0 to 255 scale: 51 becomes 0.2. One that is missing or not a
        // number counts as 0.
        return value.isNumber() ? static_cast<double>(static_cast<float>(value.doubleValue())) / 255.0 : 0.0;
    };
    return {component("red"), component("green"), component("blue"), 1};
}

}  // namespace morvala
