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
    // With level keys: Mac key code and the layout's data with that key held.
    SimInputSource(Data layout, std::vector<std::pair<std::uint16_t, Data>> levelKeys, std::vector<std::string> languages)
        : layout_(std::move(layout)), languages_(std::move(languages)), withoutBytes_(false), levelKeys_(std::move(levelKeys)) {}

    std::optional<KeyLayoutBytes> unicodeKeyLayoutData() const override {
        if (!layout_) return std::nullopt;
        return KeyLayoutBytes{withoutBytes_ ? nullptr : layout_->data(), layout_->size()};
    }
    std::vector<std::string> languages() const override { return languages_; }
    std::vector<LevelKeyLayout> levelKeyLayouts() const override {
        std::vector<LevelKeyLayout> out;
        for (const auto& [key, data] : levelKeys_) out.push_back({key, {data.data(), data.size()}});
        return out;
    }

private:
    std::optional<Data> layout_;
    std::vector<std::string> languages_;
    bool withoutBytes_;
    std::vector<std::pair<std::uint16_t, Data>> levelKeys_;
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
