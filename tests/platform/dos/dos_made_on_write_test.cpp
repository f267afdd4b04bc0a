// A fixed drive whose folder is made by the run's first write
// (mount_made_on_write): an empty disk until then, the folder and those
// above it made by the first request that makes something, never the base.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/dos/dos.h"
#include "support/test_machine.h"

namespace zuz::platform {
namespace {

namespace fs = std::filesystem;
using testing::FaultRepeat;
using testing::HostFault;
using testing::TestMachine;

// A drive D that is mounted but whose folder does not exist. Members are initialised in the order
// declared, so the paths are ready when the constructor body makes the base and mounts.
struct PendingDrive {
    PendingDrive()
    {
        // The base has to be there before any write, since the drive makes folders below it but
        // not the base itself.
        fs::create_directory(base);
        EXPECT_EQ(t.machine.dos.mount_made_on_write('D', folder, base), DosError::none);
    }

    // Everything below the base, as "a", "a/b", ...
    std::vector<std::string> made() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(base))
            names.push_back(fs::relative(entry.path(), base).string());
        // Directory iteration comes in no set order, so the names are sorted to make them
        // comparable with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

    TestMachine t;
    Dos& dos = t.machine.dos;
    std::string base = t.temp_root + "/home";
    std::string folder = base + "/share/zuz/drive_d";
};

TEST(DosMadeOnWrite, ReadsAsAnEmptyDiskAndMakesNothing)
{
    PendingDrive d;
    // The root counts as present though no folder backs it: a missing file in the root is
    // file_not_found, while a path through a missing directory, such as D:\CP10\CGI.CFG, is
    // path_not_found.
    EXPECT_EQ(d.dos.open("D:\\RADOVIVI.SET", FileMode::read_text).error, DosError::file_not_found);
    EXPECT_EQ(d.dos.change_directory("D:\\CP10"), DosError::path_not_found);
    EXPECT_EQ(d.dos.change_directory("D:\\"), DosError::none);
    EXPECT_EQ(d.dos.open("D:\\CP10\\CGI.CFG", FileMode::read_binary).error, DosError::path_not_found);
    EXPECT_EQ(d.dos.remove_file("D:\\CONFIG.SYS"), DosError::file_not_found);
    EXPECT_EQ(d.dos.replace_file("D:\\A", "D:\\B"), DosError::file_not_found);
    // NUL takes writes without a disk; making the root is no directory.
    EXPECT_EQ(d.dos.open("D:\\NUL", FileMode::write_text).error, DosError::none);
    EXPECT_NE(d.dos.make_directory("D:\\"), DosError::none);
    // Checked after all the requests above, so failed reads, removals and even the write to NUL
    // have left the base empty.
    EXPECT_TRUE(d.made().empty());
}

TEST(DosMadeOnWrite, TheFirstWriteMakesTheFolderAndThoseAboveIt)
{
    // A new PendingDrive for each pass, because the first change makes the folder and uses up the
    // pending state.
    for (const bool directory_first : {true, false}) {
        PendingDrive d;
        if (directory_first) {
            ASSERT_EQ(d.dos.make_directory("D:\\CP10"), DosError::none);
        } else {
            OpenResult file = d.dos.open("D:\\RADOVIVI.SET", FileMode::write_text);
            ASSERT_TRUE(file.ok());
            file.file.write("x\n");
            ASSERT_EQ(file.file.close(), DosError::none);
        }
        // A parent sorts before what is in it, so the three folders come first and the entry the
        // request made comes last.
        const std::vector<std::string> expected = {
            "share", "share/zuz", "share/zuz/drive_d",
            directory_first ? "share/zuz/drive_d/CP10" : "share/zuz/drive_d/RADOVIVI.SET"};
        EXPECT_EQ(d.made(), expected);
    }
}

TEST(DosMadeOnWrite, AFolderMadeMeanwhileIsUsed)
{
    PendingDrive d;
    // The folder appears after the mount and without the drive's doing. The open must look at the
    // host again instead of answering from the empty disk it showed before.
    fs::create_directories(d.folder);
    std::ofstream(d.folder + "/CONFIG.SYS") << "FILES=30\r\n";
    OpenResult file = d.dos.open("D:\\CONFIG.SYS", FileMode::read_binary);
    ASSERT_TRUE(file.ok());
    EXPECT_EQ(file.file.read_byte(), 'F');
}

TEST(DosMadeOnWrite, TheBaseIsNeverMade)
{
    PendingDrive d;
    // The base goes away after the mount. The write must then fail, and not bring the base back
    // along with the folders below it.
    fs::remove(d.base);
    EXPECT_EQ(d.dos.make_directory("D:\\CP10"), DosError::path_not_found);
    EXPECT_FALSE(fs::exists(d.base));
}

TEST(DosMadeOnWrite, MountTakesAFolderThereAndRefusesOneNotBelowTheBase)
{
    TestMachine t;
    const std::string there = t.temp_root + "/there";
    // A folder that is already there is used with its contents, so CP10 can be entered without a
    // first write.
    fs::create_directories(there + "/CP10");
    EXPECT_EQ(t.machine.dos.mount_made_on_write('D', there, t.temp_root), DosError::none);
    EXPECT_EQ(t.machine.dos.change_directory("D:\\CP10"), DosError::none);
    std::ofstream(t.temp_root + "/plain") << "x";
    EXPECT_EQ(t.machine.dos.mount_made_on_write('E', t.temp_root + "/plain", t.temp_root), DosError::path_not_found);
    EXPECT_EQ(t.machine.dos.mount_made_on_write('F', "/elsewhere/drive_f", t.temp_root), DosError::path_not_found);
    // The added x makes a sibling of the base that shares its leading text: for a base /tmp/t the
    // folder is /tmp/tx/drive_g. Comparing the paths as plain text prefixes would wrongly accept
    // it.
    EXPECT_EQ(t.machine.dos.mount_made_on_write('G', t.temp_root + "x/drive_g", t.temp_root),
              DosError::path_not_found);
}

TEST(DosMadeOnWrite, EveryHostCallOfTheFirstWriteMayFail)
{
    // A fault that hits once leaves the host working for any tidying up; one that stays makes
    // those later calls fail too.
    for (const FaultRepeat repeat : {FaultRepeat::once, FaultRepeat::from_then_on}) {
        // Has no upper bound of its own: it ends with the first nth that the request does not
        // reach.
        for (int nth = 1;; ++nth) {
            SCOPED_TRACE("call " + std::to_string(nth));
            PendingDrive d;
            // The mount has already made host calls, so they are subtracted. If the request makes
            // 7 calls, nth 7 is reached and nth 8 is not, and the pass with 8 runs without a fault
            // and is the last.
            const int before = d.t.host.total_calls();
            d.t.host.fail(std::nullopt, nth, HostFault::io_error, repeat);
            const DosError error = d.dos.make_directory("D:\\CP10");
            const bool reached = d.t.host.total_calls() - before >= nth;
            d.t.host.clear_faults();
            // A failed host call need not fail the request. What must hold is that answer and disk
            // agree: no error means the directory is there, an error means it is not.
            if (error == DosError::none) {
                EXPECT_TRUE(fs::is_directory(d.folder + "/CP10"));
            } else {
                EXPECT_FALSE(fs::exists(d.folder + "/CP10"));
                // The disk got better: the same write now gets through.
                EXPECT_EQ(d.dos.make_directory("D:\\CP10"), DosError::none);
                EXPECT_TRUE(fs::is_directory(d.folder + "/CP10"));
            }
            if (!reached)
                break;
        }
    }
}

}  // namespace
}  // namespace zuz::platform
