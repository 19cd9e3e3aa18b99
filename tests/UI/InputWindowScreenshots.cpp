// Saves pictures of the input window in both themes while connecting, waiting and typing, as
// the display shows them, for the README: input-window-<theme>-<state>.png in the given folder.
#include <cstdio>
#include <string>

#include "tests/UI/InputWindowRig.h"

namespace morvala {
namespace {

bool saveStates(const std::string& folder, bool dark) {
    test::InputWindowRig rig;
    if (dark) rig.config().setValue(true, "DarkMode");
    if (!rig.startConnecting()) return false;
    const std::string prefix = folder + "/input-window-" + (dark ? "dark" : "light") + "-";
    rig.dispatch().advanceSeconds(0.7);  // faded in, the spinner part way round
    bool saved = rig.shot().save(QString::fromStdString(prefix + "connecting.png"));

    const double connected = rig.finishConnecting();
    rig.advanceTo(connected + 0.3);  // the caret at the top of its blink
    saved = rig.shot().save(QString::fromStdString(prefix + "waiting.png")) && saved;

    rig.window().contentView()->setTyping(true);
    rig.advanceTo(connected + 0.3 + 0.8 * 4 + 0.8 / 6);  // the first two dots on their way
    return rig.shot().save(QString::fromStdString(prefix + "typing.png")) && saved;
}

}  // namespace
}  // namespace morvala

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    morvala::test::qtApplication();
    for (bool dark : {false, true}) {
        if (!morvala::saveStates(argv[1], dark)) {
            std::fprintf(stderr, "the input window did not come up or a picture could not be saved in %s\n", argv[1]);
            return 1;
        }
    }
    return 0;
}
