// The input window's cost per frame (evaluating the layer tree, painting it) and its cost over
// time: while it animates it repaints about 60 times a second; hidden, it must use no CPU.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>

#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include "UI/InputWindow/FrameDamage.h"
#include "UI/InputWindow/LayerPainter.h"
#include "tests/UI/InputWindowRig.h"

namespace morvala {
namespace {

constexpr double kFrame = 1.0 / 60;

void useADisplay() {
    // Without a display the window lives on Qt's offscreen platform, timers and painting alike.
    if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    test::qtApplication();
}

// The window takes the keyboard on a display only (the offscreen platform has no focus), and a
// connection to a window that is not key ends at once.
bool hasDisplay() { return std::getenv("DISPLAY") != nullptr; }

class NoWindow final : public InputViewWindow {
public:
    void showWindow() override {}
    void hideWindow() override {}
};

// The view while typing on a connected phone: every layer of the indicator is animating.
struct TypingView : test::ConnectionRig {
    TypingView() {
        controller.setDevice(phone);
        controller.connect();
        dispatch().runPending();
        dispatch().advance(seconds(1.0));
        dispatch().runPending();
        view.setTyping(true);
        dispatch().advanceSeconds(1);
    }
    NoWindow window;
    lnx::BundleResources bundle{MORVALA_AGENT_BUNDLE};
    InputView view{{dispatch(), controller, config(), bundle, window}, {280, 220}};
};

void BM_EvaluateFrame(benchmark::State& state) {
    TypingView rig;
    double t = rig.view.layerContext().now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(layers::renderTree(rig.view.layer(), t));
        t += kFrame;
    }
}
BENCHMARK(BM_EvaluateFrame);

// Argument: device pixels per point.
void BM_PaintFrame(benchmark::State& state) {
    useADisplay();
    TypingView rig;
    Pictures pictures(rig.bundle);
    const int scale = static_cast<int>(state.range(0));
    QImage image(280 * scale, 220 * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    double t = rig.view.layerContext().now();
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paintLayers(painter, layers::renderTree(rig.view.layer(), t), 220, pictures, QRect(0, 0, 280, 220));
        t += kFrame;
    }
}
BENCHMARK(BM_PaintFrame)->Arg(1)->Arg(2);

// What the window paints of each frame while typing: only where the last frame moved something.
void BM_PaintFrameDamage(benchmark::State& state) {
    useADisplay();
    TypingView rig;
    Pictures pictures(rig.bundle);
    const int scale = static_cast<int>(state.range(0));
    QImage image(280 * scale, 220 * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    double t = rig.view.layerContext().now();
    std::vector<layers::RenderedLayer> shown = layers::renderTree(rig.view.layer(), t);
    for (auto _ : state) {
        t += kFrame;
        std::vector<layers::RenderedLayer> next = layers::renderTree(rig.view.layer(), t);
        const QRegion damage = frameDamage(shown, next, 220, {0, 0, 280, 220});
        QPainter painter(&image);
        painter.setClipRegion(damage);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(damage.boundingRect(), Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        paintLayers(painter, next, 220, pictures, damage);
        shown = std::move(next);
    }
}
BENCHMARK(BM_PaintFrameDamage)->Arg(1)->Arg(2);

double processSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// One second of the window's event loop; counters: CPU seconds used and frames painted.
void runForASecond(benchmark::State& state, test::InputWindowRig& rig) {
    test::PaintCounter counter(rig.window());
    for (auto _ : state) {
        const double before = processSeconds();
        QEventLoop loop;
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        loop.exec();
        state.counters["cpu_s_per_s"] = processSeconds() - before;
        state.counters["frames_per_s"] = counter.paints;
    }
}

void BM_ShownWhileTyping(benchmark::State& state) {
    if (!hasDisplay()) return state.SkipWithError("needs a display: run under tools/with-test-services");
    useADisplay();
    test::InputWindowRig rig;
    if (!rig.startConnecting()) return state.SkipWithError("the window did not take the keyboard");
    rig.finishConnecting();
    rig.window().contentView()->setTyping(true);
    // The rig's clock moves a frame at a time, as the agent's does: a frame that moves nothing paints nothing.
    QTimer clock;
    clock.setTimerType(Qt::PreciseTimer);
    clock.setInterval(1000 / 60);
    QObject::connect(&clock, &QTimer::timeout, [&] { rig.dispatch().advanceSeconds(kFrame); });
    clock.start();
    runForASecond(state, rig);
}
BENCHMARK(BM_ShownWhileTyping)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_HiddenAfterDisconnecting(benchmark::State& state) {
    if (!hasDisplay()) return state.SkipWithError("needs a display: run under tools/with-test-services");
    useADisplay();
    test::InputWindowRig rig;
    if (!rig.startConnecting()) return state.SkipWithError("the window did not take the keyboard");
    rig.finishConnecting();
    rig.controller.disconnect();
    rig.dispatch().runPending();
    rig.dispatch().advanceSeconds(0.25);
    if (rig.window().isVisible()) return state.SkipWithError("the window did not hide");
    runForASecond(state, rig);
}
BENCHMARK(BM_HiddenAfterDisconnecting)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morvala
