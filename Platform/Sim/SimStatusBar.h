/*
 * Models a menu bar in memory: status items, the menus they point to and the items in those menus.
 * Program code changes them through the platform interfaces, and a test reads the same objects
 * back through the extra accessors and public fields. Lists own their entries through shared
 * pointers, while a status item's menu and a menu's delegate are raw pointers whose targets must
 * stay alive while set.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Platform/StatusBar.h"

namespace morvala::sim {

// A menu item that keeps what is set on it and passes itself to its action when chosen, so the
// action can read the represented object. Indentation, hot key and key equivalent are only stored
// for a test to read.
class SimMenuItem final : public MenuItem {
public:
    SimMenuItem(std::string title, Menu::Action action, std::string keyEquivalent)
        : title_(std::move(title)), action_(std::move(action)), keyEquivalent_(std::move(keyEquivalent)) {}

    std::string title() const override { return title_; }
    void setTitle(const std::string& title) override { title_ = title; }
    Value representedObject() const override { return representedObject_; }
    void setRepresentedObject(Value object) override { representedObject_ = std::move(object); }
    void setIndentationLevel(int level) override { indentationLevel_ = level; }
    void setHotKey(const Value& hotKey) override { hotKey_ = hotKey; }

    int indentationLevel() const { return indentationLevel_; }
    const Value& hotKey() const { return hotKey_; }
    const std::string& keyEquivalent() const { return keyEquivalent_; }
    void choose() {
        // Separators are made with a null action, so choosing one does nothing.
        if (action_) action_(*this);
    }

private:
    std::string title_;
    Menu::Action action_;
    std::string keyEquivalent_;
    Value representedObject_;
    Value hotKey_;
    int indentationLevel_ = 0;
};

// A menu a test opens and chooses from, as the user would.
class SimMenu final : public Menu {
public:
    std::size_t numberOfItems() const override { return items_.size(); }
    // Gives null past the end, unlike item(), where at() throws std::out_of_range.
    std::shared_ptr<MenuItem> itemAtIndex(std::size_t index) const override { return index < items_.size() ? items_[index] : nullptr; }
    std::shared_ptr<MenuItem> insertItemWithTitle(const std::string& title, Action action, const std::string& keyEquivalent,
                                                  std::size_t index) override;
    std::shared_ptr<MenuItem> insertSeparatorAtIndex(std::size_t index) override;
    void removeItem(const std::shared_ptr<MenuItem>& item) override;
    // Not owned; null stops the updates that open() asks for.
    void setDelegate(MenuDelegate* delegate) override { delegate_ = delegate; }

    // A separator's title in titles().
    static constexpr const char* kSeparator = "---";
    // Asks the delegate to update, then gives the titles shown.
    std::vector<std::string> open();
    // Reads the items as they stand, without asking the delegate.
    std::vector<std::string> titles() const;
    // The reference is good only while something still holds the item; removing it from the menu
    // may destroy it.
    SimMenuItem& item(std::size_t index) const { return *items_.at(index); }
    // Chooses the item with this title; false when there is none.
    bool choose(const std::string& title);

private:
    std::vector<std::shared_ptr<SimMenuItem>> items_;
    MenuDelegate* delegate_ = nullptr;
};

// A status item that keeps the last image, menu and tooltip set on it.
class SimStatusItem final : public StatusItem {
public:
    explicit SimStatusItem(double itemLength) : length(itemLength) {}
    void setImage(const std::string& name, bool isTemplate) override {
        imageName = name;
        templateImage = isTemplate;
    }
    void setMenu(Menu* m) override { menu = m; }
    void setToolTip(const std::string& text) override { toolTip = text; }

    double length;
    std::string imageName;
    bool templateImage = false;
    // Borrowed, and null until setMenu() is called.
    Menu* menu = nullptr;
    std::string toolTip;
};

// The menu bar: the status items that are in it now.
class SimStatusBar final : public StatusBar {
public:
    std::shared_ptr<StatusItem> statusItemWithLength(double length) override;
    void removeStatusItem(const std::shared_ptr<StatusItem>& item) override;

    // Refers to the live list, so later additions and removals show through it.
    const std::vector<std::shared_ptr<SimStatusItem>>& items() const { return items_; }

private:
    // Removal drops only the bar's share: a caller that still holds the item can go on using it,
    // though it no longer appears in items().
    std::vector<std::shared_ptr<SimStatusItem>> items_;
};

}  // namespace morvala::sim
