/*
 * Checks that the theme pane shows the stored theme, stores a default when there is none, and
 * passes a button's choice on to the agent's store. loadView comes first in each test and hands
 * over the view that later switches report to.
 */
#include <gtest/gtest.h>

#include "Preferences/Themes.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/SimProgram.h"
#include "tests/Support/ValuePrinter.h"

namespace morvala {
namespace {

using Lines = std::vector<std::string>;

struct RecordingThemesView final : ThemesView {
    // Calls are appended, so a test sees their order and would notice a repeated one.
    void showTheme(bool dark) override { shown.push_back(dark); }
    std::vector<bool> shown;
};

class ThemesPane : public ::testing::Test {
protected:
    test::SimMachine machine;
    test::SimProgram prefs{machine};
    test::SimProgram agent{machine};
    Themes themes{prefs.config};
    RecordingThemesView view;
    test::LogCapture log;
};

TEST_F(ThemesPane, OpensOnTheStoredDarkTheme) {
    prefs.config.setValue(true, "DarkMode");
    themes.loadView(view);
    EXPECT_EQ(view.shown, std::vector<bool>{true});
    EXPECT_EQ(log.lines(), Lines{"Current theme is Dark"});
}

TEST_F(ThemesPane, AMissingThemeIsTheLightOneAndGetsStored) {
    themes.loadView(view);
    EXPECT_EQ(view.shown, std::vector<bool>{false});
    EXPECT_EQ(log.lines(), Lines{"Current theme is White"});
    // The light theme is written back, so the key is no longer missing after the pane has opened.
    EXPECT_EQ(prefs.config.valueForKey("DarkMode"), Value(false));
}

TEST_F(ThemesPane, ButtonsStoreTheirThemeForTheAgent) {
    prefs.config.setValue(true, "DarkMode");
    themes.loadView(view);
    themes.switchTheme(Themes::kWhiteTag);
    // The first entry comes from loadView and the second from the button.
    EXPECT_EQ(view.shown, (std::vector<bool>{true, false}));
    EXPECT_EQ(prefs.config.valueForKey("DarkMode"), Value(false));
    // The choice is in this program's store at once; the queue has to run to carry it to the
    // agent's.
    machine.dispatch.runPending();
    EXPECT_EQ(agent.config.valueForKey("DarkMode"), Value(false));
    themes.switchTheme(Themes::kDarkTag);
    EXPECT_TRUE(themes.darkMode());
    EXPECT_EQ(log.lines().back(), "Current theme is Dark");
}

}  // namespace
}  // namespace morvala
