// Test entry for tests that need widgets or an event loop: one QApplication for the run.
#include <gtest/gtest.h>
#include <QApplication>

#include "base/Translation.h"

int main(int argc, char** argv) {
    // Widget tests never need a screen; listing the tests at build time has no environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef PADEX_TEST_FONT_DIR
    // The fonts of a Windows Qt's offscreen platform (tests/CMakeLists.txt).
    if (qEnvironmentVariableIsEmpty("QT_QPA_FONTDIR"))
        qputenv("QT_QPA_FONTDIR", PADEX_TEST_FONT_DIR);
#endif
    QApplication app(argc, argv);
    // The build's language, as the program's start gives it (a build with English fixed).
    padex::InstallTranslation(app);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
