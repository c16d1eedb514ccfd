// main() for GoogleTest programs that make widgets: one QApplication for the
// whole run (tests set QT_QPA_PLATFORM=offscreen through CTest).
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
