#pragma once

#include <QLabel>

namespace morvala::ui {

// The caption under a theme choice: white on a blue rounded highlight while its theme is the
// current one, black without it otherwise.
class ThemeLabel final : public QLabel {
public:
    explicit ThemeLabel(const QString& text, QWidget* parent = nullptr);

    // Marks the label as selected or not. It stays enabled as a control either way, so this
    // deliberately hides QWidget::setEnabled.
    void setEnabled(bool selected);
    bool selected() const { return selected_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool selected_ = false;
};

}  // namespace morvala::ui
