// GoogleTest's main for the Windows test programs, which are linked with -municode
// like every program of the Windows build: the wide entry point.
#include <gtest/gtest.h>

int wmain(int argc, wchar_t** argv) {
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
