// Every test process runs with a runtime folder and a data folder of the build tree's own, so
// no test reads or writes the user's (the window keeps its setup record in the data folder).
// Set here, before main, rather than by ctest: a test's ENVIRONMENT property reaches the tests
// that gtest discovers with its first variable only.
#include <cstdlib>

namespace {

#ifndef _WIN32
const bool kPrivateFolders = [] {
    setenv("XDG_RUNTIME_DIR", PADEX_TEST_RUNTIME_DIR, 1);
    setenv("XDG_DATA_HOME", PADEX_TEST_DATA_HOME, 1);
    return true;
}();
#endif

}  // namespace
