/*
 * Replaces the input window and its view in tests that need no real one. The view appends what it
 * is given to public vectors in call order; the window answers from fields the test may change.
 * The pointer from contentView points into the window, so it must not outlive it.
 */
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "Agent/InputWindowAccess.h"

namespace morvala::test {

class FakeInputView final : public InputViewAccess {
public:
    bool typing() const override { return typing_; }
    void setTyping(bool typing) override {
        typing_ = typing;
        typingChanges.push_back(typing);
    }
    void setError(const std::string& error) override { errors.push_back(error); }
    void setProgress(const std::string& text) override { progress.push_back(text); }

    std::vector<bool> typingChanges;
    std::vector<std::string> errors;
    std::vector<std::string> progress;

private:
    std::atomic<bool> typing_{false};
};

class FakeInputWindow final : public InputWindowAccess {
public:
    explicit FakeInputWindow(InputController* controller) : controller_(controller) {}
    bool isKeyWindow() const override { return key; }
    bool isVisible() const override { return visible; }
    InputViewAccess* contentView() override { return &view; }
    InputController* nextResponder() override { return controller_; }

    bool key = true;
    bool visible = true;
    FakeInputView view;

private:
    // Borrowed, never deleted here; handed back as given, null included.
    InputController* controller_;
};

}  // namespace morvala::test
