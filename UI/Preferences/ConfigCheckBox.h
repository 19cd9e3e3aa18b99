#pragma once

#include <QCheckBox>

#include "Foundation/Observation.h"

namespace morvala {
class Config;
}

namespace morvala::ui {

// A check box bound to a boolean key of the store: it shows the stored value (a missing one as
// off) and follows changes from either program, and a click is a store write at once.
class ConfigCheckBox final : public QCheckBox, private Observer {
public:
    ConfigCheckBox(const QString& text, Config& config, std::string key, QWidget* parent = nullptr);
    ~ConfigCheckBox() override;

private:
    void observeValueForKeyPath(const std::string& keyPath, const Observable& object, const Change& change) override;

    Config& config_;
    std::string key_;
};

}  // namespace morvala::ui
