/*
 * Checks that path_parts splits a path into its names and that canonical_place gives an absolute
 * path without links or dots, even when its end does not exist yet.
 */
#include "frontend/launcher/host_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace zuz::frontend {
namespace {

TEST(HostPaths, parts_leave_out_empty_names)
{
    EXPECT_EQ(path_parts("/home//user/.local/"), (std::vector<std::string>{"home", "user", ".local"}));
    EXPECT_EQ(path_parts("a"), (std::vector<std::string>{"a"}));
    EXPECT_TRUE(path_parts("/").empty());
}

// A place resolves its links as far as it exists and is made plain beyond.
TEST(HostPaths, a_place_is_canonical_as_far_as_it_exists)
{
    char pattern[] = "/tmp/zuz-host-paths.XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    // The temporary folder may itself lie behind a link, so the expected paths are built from its
    // resolved name.
    char* const resolved = ::realpath(pattern, nullptr);
    ASSERT_NE(resolved, nullptr);
    const std::string top = resolved;
    std::free(resolved);
    ASSERT_EQ(::mkdir((top + "/real").c_str(), 0700), 0);
    ASSERT_EQ(::symlink("real", (top + "/link").c_str()), 0);

    EXPECT_EQ(canonical_place(top + "/link"), top + "/real");
    // The link is followed to real; from the missing new on, the dots are worked out by name
    // alone, so c/.. cancels out.
    EXPECT_EQ(canonical_place(top + "/link/new/./c/../d"), top + "/real/new/d");
    EXPECT_EQ(canonical_place(top + "/missing/../real"), top + "/real");
    EXPECT_EQ(canonical_place("/"), "/");
    char* const here = ::getcwd(nullptr, 0);
    ASSERT_EQ(::chdir(top.c_str()), 0);
    EXPECT_EQ(canonical_place("link/x"), top + "/real/x");
    // Leaves the folder before it is removed.
    ASSERT_EQ(::chdir(here), 0);
    std::free(here);

    remove_tree(top);
    EXPECT_FALSE(path_exists(top));
}

}  // namespace
}  // namespace zuz::frontend
