// The entry of the test programs whose tests need a QApplication (the stand-in's controls and
// dialogs, the controller's timers and sockets): made offscreen before the tests run.
#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
