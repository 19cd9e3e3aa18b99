#pragma once

#include <optional>

namespace morvala {

class Config;

// What the Themes pane's controller needs of its view.
class ThemesView {
public:
    virtual ~ThemesView() = default;
    // Dark: the dark button on and its caption selected, the light ones off; light: the reverse.
    virtual void showTheme(bool dark) = 0;
};

// The Themes pane: the light or dark look of the agent's input window, stored as "DarkMode".
class Themes {
public:
    static constexpr int kWhiteTag = 0;
    static constexpr int kDarkTag = 1;

    explicit Themes(Config& config) : config_(config) {}

    // After the view is built: the stored theme (light when none) shown and stored.
    void loadView(ThemesView& view);
    // The action of both theme buttons: the sender's tag, or none to show the current theme.
    void switchTheme(std::optional<int> senderTag);
    bool darkMode() const { return darkMode_; }

private:
    Config& config_;
    ThemesView* view_ = nullptr;
    bool darkMode_ = false;
};

}  // namespace morvala
