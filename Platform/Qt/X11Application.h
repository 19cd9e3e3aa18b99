#pragma once

#include <memory>

class QApplication;

namespace morvala::ui {

// The program's application object on X. The programs read keys, keyboard layouts and global
// hot keys from X, so in a Wayland session they run through XWayland rather than on Qt's
// Wayland platform; a platform the user names (QT_QPA_PLATFORM, -platform) still wins. Child
// processes are not told which platform was chosen.
std::unique_ptr<QApplication> makeX11Application(int& argc, char** argv);

}  // namespace morvala::ui
