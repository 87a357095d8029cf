/*
 * Exercises the scratch folders on the real file system: taking one twice, cleaning its name and
 * removing it. Expected paths are relative to the current directory, so it must not change during
 * a test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/TestScratch.h"

namespace kvtest {
namespace {

namespace fs = std::filesystem;

TEST(ScratchDir, IsFreshAndNamedAfterTheTest)
{
    std::string first;
    {
        // Leaving this scope deletes nothing on disk, so left.txt is still there when the folder
        // is taken again and must be emptied.
        CScratchDir dir = ScratchForCurrentTest();
        ASSERT_TRUE(dir.Ok()) << dir.Error();
        first = dir.Path();
        EXPECT_TRUE(fs::is_directory(fs::u8path(first)));
        EXPECT_EQ(fs::path("testdata") / "ScratchDir" / "IsFreshAndNamedAfterTheTest",
                  fs::relative(fs::u8path(first), fs::current_path()));
        std::ofstream(dir.File("left.txt")) << "x";
        EXPECT_TRUE(fs::exists(fs::u8path(dir.File("left.txt"))));
    }
    CScratchDir again = ScratchForCurrentTest();
    ASSERT_TRUE(again.Ok()) << again.Error();
    EXPECT_EQ(first, again.Path());
    EXPECT_TRUE(fs::is_empty(fs::u8path(again.Path())));
}

TEST(ScratchDir, NamesUnfitForFilesAreMadeSafe)
{
    CScratchDir dir("Cases/Suite", "Reads/3:..");
    ASSERT_TRUE(dir.Ok()) << dir.Error();
    // The slash, the colon and both dots each become one underscore.
    EXPECT_EQ(fs::path("testdata") / "Cases_Suite" / "Reads_3___",
              fs::relative(fs::u8path(dir.Path()), fs::current_path()));
}

TEST(ScratchDir, RemovalTakesTheTestsFolderAndAnEmptySuite)
{
    CScratchDir first("RemovalSuite", "First");
    // Both folders exist before the first removal, so the suite folder is not yet empty then and
    // has to survive it.
    CScratchDir second("RemovalSuite", "Second");
    ASSERT_TRUE(first.Ok() && second.Ok());
    std::ofstream(first.File("out.avi")) << "x";
    const fs::path suite = fs::u8path(first.Path()).parent_path();

    RemoveScratch("RemovalSuite", "First");
    EXPECT_FALSE(fs::exists(fs::u8path(first.Path())));
    EXPECT_TRUE(fs::is_directory(fs::u8path(second.Path())));

    RemoveScratch("RemovalSuite", "Second");
    EXPECT_FALSE(fs::exists(suite));
}

}  // namespace
}  // namespace kvtest
