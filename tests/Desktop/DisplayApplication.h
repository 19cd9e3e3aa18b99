#pragma once

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "tests/Desktop/TestDisplay.h"

namespace morvala::test {

// A test program's own display and the application on it, ended after the last test.
class DisplayApplication final : public ::testing::Environment {
public:
    void SetUp() override {
        display_ = std::make_unique<TestDisplay>();
        ::setenv("DISPLAY", display_->name().c_str(), 1);
        static int argc = 1;
        static char name[] = "morvala_tests";
        static char* argv[] = {name, nullptr};
        application_ = std::make_unique<QApplication>(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
    }
    // The application goes while its display is still there, before the other statics.
    void TearDown() override {
        application_.reset();
        display_.reset();
    }

private:
    std::unique_ptr<TestDisplay> display_;
    std::unique_ptr<QApplication> application_;
};

}  // namespace morvala::test
