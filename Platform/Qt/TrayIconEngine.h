#pragma once

#include <QByteArray>
#include <QColor>
#include <QIconEngine>
#include <QString>

#include <functional>

namespace morvala::ui {

// A one-colour tray picture: desktops that draw tray icons themselves get its name in the icon
// theme (a symbolic icon they recolour to suit their panel); a tray that shows our own pixels
// gets the drawing painted in the colour `tint` gives at the moment it paints.
class TrayIconEngine final : public QIconEngine {
public:
    TrayIconEngine(QByteArray svg, QString themeName, std::function<QColor()> tint);

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QString iconName() override { return themeName_; }
    QString key() const override { return QStringLiteral("morvala-tray"); }
    QIconEngine* clone() const override { return new TrayIconEngine(*this); }

private:
    QImage render(const QSize& size) const;

    QByteArray svg_;
    QString themeName_;
    std::function<QColor()> tint_;
};

// The colour of a one-colour icon on a background: the lighter or the darker end, whichever
// stands out more (contrast as WCAG 2 measures it).
QColor contrastingTint(const QColor& background);
double contrastRatio(const QColor& a, const QColor& b);

}  // namespace morvala::ui
