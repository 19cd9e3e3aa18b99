// Away from X (Qt's offscreen platform here, or Wayland) no key event has an X key code.
#include "Platform/Qt/KeyEventTranslator.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QKeyEvent>
#include <cstdlib>

namespace morvala {
namespace {

TEST(KeyEventTranslatorOffX, IsMadeWithoutAnXConnectionAndTranslatesNothing) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "key_event_translator_offscreen_tests";
    static char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    KeyEventTranslator translator;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    EXPECT_TRUE(translator.translate(press).empty());
}

}  // namespace
}  // namespace morvala
