#pragma once

#include <QToolButton>

namespace morvala::ui {

// A tab button of the preferences window: picture over title, darkened while its tab is
// selected (its checked state), with the darkening's rounded corners on the top side only.
class PreferencesToolbarButton final : public QToolButton {
public:
    PreferencesToolbarButton(int tag, const QString& title, const QIcon& icon, QWidget* parent = nullptr);
    int tag() const { return tag_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int tag_;
};

}  // namespace morvala::ui
