#pragma once
// What the tests of the conversation's extras (reactions, pinned panel, chat actions) share.
#include "widget_app_test_support.h"

namespace extras_test {

inline void ensureApp() { widget_test::ensureWidgetApp("ui_chat_extras_tests"); }
using widget_test::drainEvents;
using widget_test::ev;

}  // namespace extras_test
