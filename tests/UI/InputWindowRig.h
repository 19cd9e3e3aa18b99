#pragma once

#include <memory>

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QScreen>
#include <QTest>

#include "Agent/InputApplication.h"
#include "Platform/Linux/Files/BundleResources.h"
#include "UI/InputWindow/InputWindow.h"
#include "tests/Agent/ConnectionRig.h"
#include "tests/Support/Wait.h"

namespace morvala::test {

inline QApplication& qtApplication() {
    static int argc = 1;
    static char name[] = "morvala-input-window";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

// Counts the paint events an object gets.
class PaintCounter final : public QObject {
public:
    explicit PaintCounter(QObject& watched) { watched.installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// Hot keys that never claim a key: what the window hands on under its grab stays its own.
struct NoGrabbedHotKeys final : lnx::GrabbedKeyHandler {
    bool takeGrabbedKey(std::uint8_t, std::uint16_t, bool) override { return false; }
};

// The real input window on the display, over the simulated connection and virtual time, with
// the agent bundle's own pictures.
struct InputWindowRig : ConnectionRig {
    InputWindow& window() {
        qtApplication();
        if (!window_) window_ = std::make_unique<InputWindow>(InputWindow::Parts{inputApplication, controller, dispatch(), config(), bundle, hotKeys});
        return *window_;
    }
    // Device set: the window comes up with the spinner. False when it never took the keyboard.
    bool startConnecting() {
        window();
        controller.setDevice(phone);
        controller.connect();
        dispatch().runPending();
        return QTest::qWaitForWindowExposed(window_.get(), kWaitMs) &&
               QTest::qWaitFor([&] { return window_->isActiveWindow(); }, kWaitMs);
    }
    // Both channels open: the caret is on its way; returns when that happened, in seconds.
    double finishConnecting() {
        dispatch().advance(seconds(1.0));
        dispatch().runPending();
        return window_->contentView()->layerContext().now();
    }
    void advanceTo(double t) { dispatch().advance(seconds(t - window_->contentView()->layerContext().now())); }
    // What the display shows of the window now.
    QImage shot() {
        window_->repaint();
        QApplication::processEvents();
        return window_->screen()->grabWindow(window_->winId()).toImage();
    }

    sim::SimApplication framework;
    InputApplication inputApplication{dispatch(), framework};
    lnx::BundleResources bundle{MORVALA_AGENT_BUNDLE};
    NoGrabbedHotKeys hotKeys;
    std::unique_ptr<InputWindow> window_;
};

}  // namespace morvala::test
