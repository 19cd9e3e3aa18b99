/*
 * Loading the view and clicking a button both go through switchTheme, which keeps the flag in
 * memory, the stored setting and the view in step.
 */
#include "Preferences/Themes.h"

#include "Common/Config.h"
#include "Common/ConfigKeys.h"
#include "Foundation/Log.h"

namespace morvala {

void Themes::loadView(ThemesView& view) {
    view_ = &view;
    darkMode_ = config_.valueForKey(keys::kDarkMode).boolValue();
    switchTheme(std::nullopt);
}

void Themes::switchTheme(std::optional<int> senderTag) {
    // A tag other than kDarkTag selects the light theme.
    if (senderTag) darkMode_ = *senderTag == kDarkTag;
    Log::info("Current theme is %@", darkMode_ ? "Dark" : "White");
    config_.setValue(darkMode_, keys::kDarkMode);
    if (view_) view_->showTheme(darkMode_);
}

}  // namespace morvala
