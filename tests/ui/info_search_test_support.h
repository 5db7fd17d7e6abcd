#pragma once
// What the tests of the information screens and the searches share.
#include "widget_app_test_support.h"

namespace info_test {

inline void ensureApp() { widget_test::ensureWidgetApp("ui_info_search_tests"); }
using widget_test::drainEvents;
using widget_test::ev;

}  // namespace info_test
