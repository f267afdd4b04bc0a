// The power cut of the test host, which every power-cut sweep rests on:
// what was synced stays, what was not is kept or lost whole by each prefix
// outcome and a sector at a time by the seeded ones, folder changes
// included, and the host is dead after the cut.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include "support/faulty_file_system.h"
#include "support/temporary_folder.h"

namespace zuz::platform {
namespace {

using testing::FaultyFileSystem;
using testing::HostFault;

std::optional<std::string> contents(const std::string& path)
{
    if (!std::filesystem::is_regular_file(path))
        return std::nullopt;
    std::stringstream bytes;
    bytes << std::ifstream(path, std::ios::binary).rdbuf();
    return bytes.str();
}

void put(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

int write_text(HostFileSystem& host, int fd, const std::string& bytes)
{
    return static_cast<int>(host.write(fd, bytes.data(), bytes.size()));
}

struct Case {
    const char* name;
    // What the host holds before (synced), as files of the folder.
    std::function<void(const testing::TemporaryFolder&)> before;
    // The calls made once the power cut is armed, on the folder's descriptor.
    std::function<void(HostFileSystem&, int folder)> calls;
    int held;  // changes held back at the cut
    // A file and what it holds with nothing held back kept, and with all.
    const char* file;
    std::optional<std::string> none_kept;
    std::optional<std::string> all_kept;
};

const std::string old_bytes(1024, 'o');

std::vector<Case> cases()
{
    const auto two_sectors = [](const testing::TemporaryFolder& folder) { put(folder.path("F"), old_bytes); };
    return {
        {"an unsynced rewrite", two_sectors,
         [](HostFileSystem& host, int folder) {
             const int fd = host.open_at(folder, "F", O_WRONLY, 0);
             write_text(host, fd, std::string(1024, 'n'));
             host.close(fd);
         },
         1, "F", old_bytes, std::string(1024, 'n')},
        {"a synced rewrite", two_sectors,
         [](HostFileSystem& host, int folder) {
             const int fd = host.open_at(folder, "F", O_WRONLY, 0);
             write_text(host, fd, "new");
             host.sync(fd);
             host.close(fd);
         },
         0, "F", "new" + old_bytes.substr(3), "new" + old_bytes.substr(3)},
        {"a synced new file in an unsynced folder", [](const testing::TemporaryFolder&) {},
         [](HostFileSystem& host, int folder) {
             const int fd = host.open_at(folder, "N", O_WRONLY | O_CREAT | O_EXCL, 0644);
             write_text(host, fd, "new");
             host.sync(fd);
             host.close(fd);
         },
         1, "N", std::nullopt, "new"},
        {"an unnamed file linked, its folder synced", [](const testing::TemporaryFolder&) {},
         [](HostFileSystem& host, int folder) {
             const int fd = host.open_unnamed(folder, 0644);
             write_text(host, fd, "new");
             host.link(fd, folder, "N");
             host.sync(folder);
             host.close(fd);
         },
         1, "N", "", "new"},
        {"a rename over a file", [](const testing::TemporaryFolder& folder) {
             put(folder.path("A"), "a");
             put(folder.path("B"), "b");
         },
         [](HostFileSystem& host, int folder) { host.rename(folder, "A", folder, "B", HostFileSystem::Replace::yes); },
         1, "B", "b", "a"},
        {"an unlink", [](const testing::TemporaryFolder& folder) { put(folder.path("A"), "a"); },
         [](HostFileSystem& host, int folder) { host.unlink(folder, "A", 0); }, 1, "A", "a", std::nullopt},
    };
}

TEST(PowerCut, KeepsWhatWasSyncedAndEachPrefixOfTheRest)
{
    for (const Case& c : cases()) {
        for (const bool all : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (all ? ", all kept" : ", none kept"));
            testing::TemporaryFolder folder;
            c.before(folder);
            PosixFileSystem posix;
            FaultyFileSystem host(posix);
            const int fd = host.open_folder(folder.path(), HostFileSystem::FinalLink::refuse);
            ASSERT_GE(fd, 0);
            host.fail(HostCall::sync, 1000, HostFault::power_cut);
            c.calls(host, fd);
            // Before the cut the host shows every change, as the page cache does.
            EXPECT_EQ(contents(folder.path(c.file)), c.all_kept);
            host.power_cut_outcome(all ? c.held : 0);
            host.cut_power_now();
            EXPECT_EQ(host.held_at_cut(), c.held);
            EXPECT_EQ(contents(folder.path(c.file)), all ? c.all_kept : c.none_kept);
            char byte = 0;
            EXPECT_EQ(host.read(fd, &byte, 1), -EIO) << "the host lives on after the cut";
            host.close(fd);
        }
    }
}

TEST(PowerCut, SeededOutcomesKeepSectorsAndFolderChangesApart)
{
    bool torn = false;
    bool named_without_data = false;
    for (int outcome = 4; outcome < 4 + testing::power_cut_subsets; ++outcome) {
        testing::TemporaryFolder folder;
        put(folder.path("F"), old_bytes);
        PosixFileSystem posix;
        FaultyFileSystem host(posix);
        const int dir = host.open_folder(folder.path(), HostFileSystem::FinalLink::refuse);
        host.fail(HostCall::sync, 1000, HostFault::power_cut);
        const int fd = host.open_at(dir, "F", O_WRONLY, 0);
        write_text(host, fd, std::string(1024, 'n'));  // two sectors
        host.close(fd);
        const int made = host.open_at(dir, "N", O_WRONLY | O_CREAT | O_EXCL, 0644);
        write_text(host, made, "new");
        host.close(made);
        host.power_cut_outcome(outcome);
        host.cut_power_now();
        ASSERT_EQ(host.held_at_cut(), 3);
        const std::string now = contents(folder.path("F")).value_or("(missing)");
        ASSERT_EQ(now.size(), 1024U);
        for (const std::size_t sector : {0U, 512U}) {
            const std::string piece = now.substr(sector, 512);
            EXPECT_TRUE(piece == std::string(512, 'o') || piece == std::string(512, 'n')) << "a sector torn inside";
        }
        torn = torn || now.substr(0, 512) != now.substr(512);
        const std::optional<std::string> added = contents(folder.path("N"));
        EXPECT_TRUE(!added || *added == "" || *added == "new");
        named_without_data = named_without_data || added == "";
        host.close(dir);
    }
    // The seeds reach the orders that only a disk makes.
    EXPECT_TRUE(torn) << "no outcome kept one sector of a write without the other";
    EXPECT_TRUE(named_without_data) << "no outcome kept a new name without its data";
}

}  // namespace
}  // namespace zuz::platform
