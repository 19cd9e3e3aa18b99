/*
 * Keeps a check box and a config key in step: observers set the tick, and a click writes the key.
 */
#include "UI/Preferences/ConfigCheckBox.h"

#include "Common/Config.h"

namespace morvala::ui {

ConfigCheckBox::ConfigCheckBox(const QString& text, Config& config, std::string key, QWidget* parent)
    : QCheckBox(text, parent), config_(config), key_(std::move(key)) {
    config_.addObserver(*this, key_, ObservingOptionNew | ObservingOptionInitial);
    config_.values().addObserver(*this, key_, ObservingOptionNew);
    // clicked, unlike toggled, is not emitted by setChecked, so an observed change is not written
    // back.
    connect(this, &QCheckBox::clicked, this, [this](bool checked) { config_.setValue(checked, key_); });
}

ConfigCheckBox::~ConfigCheckBox() {
    config_.removeObserver(*this, key_);
    config_.values().removeObserver(*this, key_);
}

void ConfigCheckBox::observeValueForKeyPath(const std::string&, const Observable&, const Change& change) {
    setChecked(change.newValue.boolValue());
}

}  // namespace morvala::ui
