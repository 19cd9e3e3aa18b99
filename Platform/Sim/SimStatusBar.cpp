/*
 * Edits the lists of menu items and status items, and plays the user's part with open() and
 * choose(). The list and the caller share each item, so a title changed through a returned pointer
 * shows in titles().
 */
#include "Platform/Sim/SimStatusBar.h"

#include <algorithm>

namespace morvala::sim {

std::shared_ptr<MenuItem> SimMenu::insertItemWithTitle(const std::string& title, Action action, const std::string& keyEquivalent,
                                                       std::size_t index) {
    auto item = std::make_shared<SimMenuItem>(title, std::move(action), keyEquivalent);
    // An index past the end appends: with 3 items, index 10 inserts at 3.
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(std::min(index, items_.size())), item);
    return item;
}

std::shared_ptr<MenuItem> SimMenu::insertSeparatorAtIndex(std::size_t index) {
    // A separator is an ordinary item without an action, so it counts in numberOfItems().
    return insertItemWithTitle(kSeparator, nullptr, "", index);
}

void SimMenu::removeItem(const std::shared_ptr<MenuItem>& item) {
    std::erase_if(items_, [&](const std::shared_ptr<SimMenuItem>& mine) { return mine == item; });
}

std::vector<std::string> SimMenu::open() {
    // The delegate may rebuild the list, so the titles are read afterwards.
    if (delegate_) delegate_->menuNeedsUpdate(*this);
    return titles();
}

std::vector<std::string> SimMenu::titles() const {
    std::vector<std::string> out;
    for (const auto& item : items_) out.push_back(item->title());
    return out;
}

bool SimMenu::choose(const std::string& title) {
    // The first of several equal titles wins. The delegate is not asked here, so call open() first
    // when it fills the menu.
    auto it = std::find_if(items_.begin(), items_.end(), [&](const auto& item) { return item->title() == title; });
    if (it == items_.end()) return false;
    const auto chosen = *it;  // the action may change the menu
    chosen->choose();
    return true;
}

std::shared_ptr<StatusItem> SimStatusBar::statusItemWithLength(double length) {
    items_.push_back(std::make_shared<SimStatusItem>(length));
    return items_.back();
}

void SimStatusBar::removeStatusItem(const std::shared_ptr<StatusItem>& item) {
    std::erase_if(items_, [&](const std::shared_ptr<SimStatusItem>& mine) { return mine == item; });
}

}  // namespace morvala::sim
