#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Value.h"
#include "Platform/Dispatch.h"
#include "Platform/InputSources.h"

namespace morvala::sim {

// A fixture input source: layout bytes (or none, or a length without bytes) and languages.
class SimInputSource final : public InputSource {
public:
    SimInputSource(std::optional<Data> layout, std::vector<std::string> languages, bool withoutBytes = false)
        : layout_(std::move(layout)), languages_(std::move(languages)), withoutBytes_(withoutBytes) {}

    std::optional<KeyLayoutBytes> unicodeKeyLayoutData() const override {
        if (!layout_) return std::nullopt;
        return KeyLayoutBytes{withoutBytes_ ? nullptr : layout_->data(), layout_->size()};
    }
    std::vector<std::string> languages() const override { return languages_; }

private:
    std::optional<Data> layout_;
    std::vector<std::string> languages_;
    bool withoutBytes_;
};

// The selected source is what the test sets; select() also posts the change notification.
class SimInputSources final : public InputSources {
public:
    explicit SimInputSources(Dispatch& dispatch) : dispatch_(dispatch) {}

    std::shared_ptr<InputSource> copyCurrentKeyboardInputSource() override {
        ++copies;
        return current;
    }
    void setSelectedKeyboardInputSourceChangedHandler(std::function<void()> handler) override {
        handler_ = std::move(handler);
    }
    void select(std::shared_ptr<InputSource> source) {
        current = std::move(source);
        if (handler_) dispatch_.mainQueue().async(handler_);
    }

    std::shared_ptr<InputSource> current;
    int copies = 0;

private:
    Dispatch& dispatch_;
    std::function<void()> handler_;
};

}  // namespace morvala::sim
