// Test entry for tests that need widgets or an event loop: one QApplication for the run.
#include <gtest/gtest.h>
#include <QApplication>

int main(int argc, char** argv) {
    // Widget tests never need a screen; listing the tests at build time has no environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
