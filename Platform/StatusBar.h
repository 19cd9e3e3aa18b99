#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "Foundation/Value.h"

namespace morvala {

// One entry of a menu: a title, an optional key, a state and the action it runs (stands for
// NSMenuItem).
class MenuItem {
public:
    virtual ~MenuItem() = default;
    virtual std::string title() const = 0;
    virtual void setTitle(const std::string& title) = 0;
    // Nil when the item represents nothing.
    virtual Value representedObject() const = 0;
    virtual void setRepresentedObject(Value object) = 0;
    virtual void setIndentationLevel(int level) = 0;
    // Shows a global hot key (a hot-key dictionary) beside the title; one without entries shows
    // none. Stands for keyEquivalent and keyEquivalentModifierMask, shown only.
    virtual void setHotKey(const Value& hotKey) = 0;
};

class Menu;

// Told before a menu opens, so that its items can be built anew (stands for NSMenuDelegate).
class MenuDelegate {
public:
    virtual ~MenuDelegate() = default;
    // Runs on the main queue right before the menu opens; the menu shows what it holds afterwards.
    virtual void menuNeedsUpdate(Menu& menu) = 0;
};

// A menu: items in order. An item's action runs on the main queue when the user chooses it
// (stands for NSMenu).
class Menu {
public:
    using Action = std::function<void(MenuItem& sender)>;

    virtual ~Menu() = default;
    virtual std::size_t numberOfItems() const = 0;
    // nullptr past the end.
    virtual std::shared_ptr<MenuItem> itemAtIndex(std::size_t index) const = 0;
    // insertItemWithTitle:action:keyEquivalent:atIndex:; an index past the end appends.
    virtual std::shared_ptr<MenuItem> insertItemWithTitle(const std::string& title, Action action,
                                                          const std::string& keyEquivalent, std::size_t index) = 0;
    // A line between groups of items (NSMenuItem separatorItem); it has no action.
    virtual std::shared_ptr<MenuItem> insertSeparatorAtIndex(std::size_t index) = 0;
    virtual void removeItem(const std::shared_ptr<MenuItem>& item) = 0;
    // Held without ownership.
    virtual void setDelegate(MenuDelegate* delegate) = 0;
};

// An icon in the panel's tray that opens its menu (stands for NSStatusItem).
class StatusItem {
public:
    virtual ~StatusItem() = default;
    // An image of the bundle by name; a template image is tinted by the system to suit the bar.
    virtual void setImage(const std::string& imageName, bool isTemplate) = 0;
    // Held without ownership.
    virtual void setMenu(Menu* menu) = 0;
    // The text shown when the pointer rests on the item (stands for the item button's toolTip).
    virtual void setToolTip(const std::string& text) = 0;
};

// The panel's tray, where status items go (stands for NSStatusBar systemStatusBar).
class StatusBar {
public:
    virtual ~StatusBar() = default;
    // statusItemWithLength:
    virtual std::shared_ptr<StatusItem> statusItemWithLength(double length) = 0;
    // removeStatusItem:
    virtual void removeStatusItem(const std::shared_ptr<StatusItem>& item) = 0;
};

}  // namespace morvala
