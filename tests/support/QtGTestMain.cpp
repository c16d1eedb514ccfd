// main() for GoogleTest programs that make widgets: one QApplication for the
// whole run. Without a platform chosen the tests run offscreen: the build also
// starts these programs to list their tests, where CTest's environment does
// not apply and there may be no display.
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
