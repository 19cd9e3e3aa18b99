#pragma once

#include <QWidget>

namespace morvala::ui {

// The area of the preferences window that holds the current pane: it keeps the pane pinned to
// its top edge whatever its own size, and paints a light grey background with a darker outline.
class ContainerView final : public QWidget {
public:
    explicit ContainerView(QWidget* parent = nullptr) : QWidget(parent) {}

    // Shows the pane at its own size with its top edge at the container's top; the previous
    // pane (nullptr for none) is hidden.
    void setPane(QWidget* pane, QWidget* previous);
    QWidget* pane() const { return pane_; }

    // Moves the child so that its top edge lies at the top of the rectangle; its size stays.
    static void layoutChild(QWidget& child, const QRect& within);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* pane_ = nullptr;
};

}  // namespace morvala::ui
