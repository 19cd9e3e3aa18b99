#pragma once

namespace morvala {

// Sizes and rectangles of windows and views, in points, origin at the bottom left of the screen
// (or of the parent view), y growing upward.
struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const Rect&) const = default;
};

// The view of one pane of the preferences window.
class PaneView {
public:
    virtual ~PaneView() = default;
    // The size of its bounds, which its layout fixes.
    virtual Size boundsSize() const = 0;
};

// What the application delegate needs of the preferences window: the window, its strip of tab
// buttons (tags 0, 1 and 2) and the container that shows the current pane.
class PreferencesWindow {
public:
    virtual ~PreferencesWindow() = default;

    virtual bool isVisible() const = 0;
    // setIsVisible:YES: shows it without making it key.
    virtual void makeVisible() = 0;
    // makeKeyAndOrderFront:
    virtual void makeKeyAndOrderFront() = 0;
    virtual Rect frame() const = 0;
    // setFrame:display:YES animate:YES
    virtual void setFrameAnimated(Rect frame) = 0;
    virtual void setMinSize(Size size) = 0;
    virtual void setMaxSize(Size size) = 0;
    // The height of a titled window's title bar: 100 minus the content height of a 100 x 100
    // frame.
    virtual double titleBarHeight() const = 0;
    // The height of the tab strip's bounds.
    virtual double toolbarHeight() const = 0;
    virtual void setTabButtonOn(int tag, bool on) = 0;
    // The pane's view, built the first time it is asked for.
    virtual PaneView& paneView(int tab) = 0;
    // Puts the pane into the container at its own bounds (origin 0, 0) and takes the previous one
    // (nullptr for none) out.
    virtual void showPane(PaneView& pane, PaneView* previous) = 0;
};

// What it needs of the setup wizard's window.
class WizardWindow {
public:
    virtual ~WizardWindow() = default;
    virtual bool isLoaded() const = 0;
    virtual bool isVisible() const = 0;
    // showWindow: loads it on first use and brings it forward.
    virtual void showWindow() = 0;
};

}  // namespace morvala
