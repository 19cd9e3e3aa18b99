#pragma once

#include <string>

namespace morvala::lnx {

// The user's folders as the XDG Base Directory rules name them.
namespace XdgDirectories {

// $HOME, else the password database's; empty when neither is known.
std::string home();
// $XDG_CONFIG_HOME when it is absolute, else ~/.config; empty without a home folder.
std::string configHome();

}  // namespace XdgDirectories
}  // namespace morvala::lnx
