// main of every native test program: GoogleTest's, with the scratch folders of passed tests removed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/ScratchCleanup.h"

int main(int argc, char **argv)
{
    testing::InitGoogleMock(&argc, argv);
    kvtest::InstallScratchCleanup();
    return RUN_ALL_TESTS();
}
