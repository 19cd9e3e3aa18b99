#include "Platform/Qt/X11Application.h"

#include <QApplication>
#include <QThreadPool>

namespace morvala::ui {

std::unique_ptr<QApplication> makeX11Application(int& argc, char** argv) {
    const bool chosen = qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
    if (!chosen) qputenv("QT_QPA_PLATFORM", "xcb");
    auto application = std::make_unique<QApplication>(argc, argv);
    // Qt's raster engine splits each fill of a tall area over the global thread pool, whose
    // threads end after 30 s idle and start again with the next frame: showing the input
    // window and every burst of typing under its animation started a new set. One thread,
    // started here and asleep between frames, is enough for the programs' small windows.
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setMaxThreadCount(1);
    pool->setExpiryTimeout(-1);
    pool->start([] {});
    if (!chosen) qunsetenv("QT_QPA_PLATFORM");
    return application;
}

}  // namespace morvala::ui
