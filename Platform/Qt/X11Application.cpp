/*
 * Builds the QApplication with the platform variable set to xcb just while its constructor runs,
 * unless the environment already has a value.
 */
#include "Platform/Qt/X11Application.h"

#include <QApplication>

namespace morvala::ui {

std::unique_ptr<QApplication> makeX11Application(int& argc, char** argv) {
    const bool chosen = qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
    if (!chosen) qputenv("QT_QPA_PLATFORM", "xcb");
    auto application = std::make_unique<QApplication>(argc, argv);
    if (!chosen) qunsetenv("QT_QPA_PLATFORM");
    return application;
}

}  // namespace morvala::ui
