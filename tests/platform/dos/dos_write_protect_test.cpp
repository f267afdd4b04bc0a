// A drive mounted write-protected, on a folder or an image file that the
// host would let us write: every change meets the write-protect critical
// error, the journal hears of none, no host call that could change the
// disk is made (the image is opened for reading only), reads go on as
// ever, and no lock is taken.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/host/host_file_system.h"
#include "platform/pc/screen.h"
#include "../image/image_test_files.h"
#include "support/fat_tools.h"
#include "support/test_machine.h"

namespace zuz::platform {
namespace {

namespace fs = std::filesystem;
using testing::TestMachine;

std::string host_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every entry under a folder with what identifies its state: a file's
// bytes, mode and time, a folder's mode and time.
std::map<std::string, std::string> tree_of(const std::string& folder)
{
    std::map<std::string, std::string> tree;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        const auto time = entry.last_write_time().time_since_epoch().count();
        const auto mode = static_cast<unsigned>(entry.status().permissions());
        tree[name] = std::to_string(mode) + " " + std::to_string(time) +
                     (entry.is_regular_file() ? " " + host_bytes(entry.path()) : std::string("/"));
    }
    return tree;
}

// Counts every change the journal is told of.
struct CountingJournal final : ChangeJournal {
    bool wants_old_bytes(std::string_view) const override { return true; }
    bool before_changes(std::span<const PlannedChange> planned) override
    {
        told += static_cast<int>(planned.size());
        return true;
    }
    int told = 0;
};

enum class Kind { folder, image };

class WriteProtected : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override
    {
        if (GetParam() == Kind::image) {
            place = t.temp_root + "/disk.img";
            testing::make_image(place, testing::FatSize::fat12);
            testing::put_file(place, "::DATA.TXT", "old");
            testing::put_file(place, "::LOCKED.TXT", "locked");
            ASSERT_EQ(testing::run_tool({"mattrib", "-i", place, "+r", "::LOCKED.TXT"}).status, 0);
            ASSERT_EQ(testing::run_tool({"mmd", "-i", place, "::SUB"}).status, 0);
        } else {
            place = t.temp_root + "/wp";
            fs::create_directories(place + "/SUB");
            std::ofstream(place + "/DATA.TXT") << "old";
            std::ofstream(place + "/LOCKED.TXT") << "locked";
            fs::permissions(place + "/LOCKED.TXT", fs::perms::owner_read);
        }
    }

    void mount(DriveKind kind = DriveKind::fixed)
    {
        Dos& dos = t.machine.dos;
        if (GetParam() == Kind::image)
            ASSERT_EQ(dos.mount_image('D', place, 0, kind, DriveAccess::write_protected), "");
        else
            ASSERT_EQ(dos.mount('D', place, kind, DriveAccess::write_protected), DosError::none);
    }

    // What the host holds of the drive: the image file's bytes, or the tree.
    std::map<std::string, std::string> disk() const
    {
        if (GetParam() == Kind::image)
            return {{"image", host_bytes(place)}};
        return tree_of(place);
    }

    // The host calls that change a disk, as counted so far.
    std::vector<int> changing_calls() const
    {
        std::vector<int> counts{t.host.opens_for_writing()};
        for (const HostCall call : {HostCall::open_unnamed, HostCall::make_directory, HostCall::unlink,
                                    HostCall::rename, HostCall::link, HostCall::write, HostCall::change_mode,
                                    HostCall::set_modified_time, HostCall::try_lock})
            counts.push_back(t.host.calls(call));
        return counts;
    }

    TestMachine t;
    std::string place;
};

TEST_P(WriteProtected, every_change_meets_the_write_protect_error_and_changes_nothing)
{
    const std::map<std::string, std::string> before = disk();
    const std::vector<int> calls_before = changing_calls();
    mount();
    Dos& dos = t.machine.dos;
    CountingJournal journal;
    dos.set_journal(&journal);
    std::vector<std::uint16_t> codes;
    CriticalAction answer = CriticalAction::fail;
    dos.set_critical_error_handler([&](std::uint16_t code, std::uint16_t device, std::uint16_t, std::uint16_t) {
        codes.push_back(code);
        EXPECT_EQ(device, 3) << "the critical error names drive D:";
        return answer;
    });
    EXPECT_EQ(dos.lock_drive('D').error, DosError::none);
    const std::string kept = t.temp_root + "/kept.bin";
    std::ofstream(kept) << "kept";
    const int kept_fd = ::open(kept.c_str(), O_RDONLY);
    ASSERT_GE(kept_fd, 0);

    struct Change {
        const char* what;
        std::function<DosError()> make;
    };
    bool put = false;
    const Change changes[] = {
        {"a new file", [&] { return write_file(dos, "D:\\NEW.TXT", "new"); }},
        {"a file replaced", [&] { return write_file(dos, "D:\\DATA.TXT", "new"); }},
        {"a new file in a folder", [&] { return write_file(dos, "D:\\SUB\\NEW.TXT", "new"); }},
        {"a read-only file replaced", [&] { return write_file(dos, "D:\\LOCKED.TXT", "new"); }},
        {"a file removed", [&] { return dos.remove_file("D:\\DATA.TXT"); }},
        {"a folder made", [&] { return dos.make_directory("D:\\NEWDIR"); }},
        {"a folder removed", [&] { return dos.remove_directory("D:\\SUB"); }},
        {"a file renamed", [&] { return dos.replace_file("D:\\DATA.TXT", "D:\\OTHER.TXT"); }},
        {"a time stamp set", [&] { return dos.set_file_time("D:\\DATA.TXT", timespec{86400 * 365 * 20, 0}); }},
    };
    for (const Change& change : changes) {
        for (const CriticalAction action : {CriticalAction::fail, CriticalAction::ignore}) {
            answer = action;
            codes.clear();
            EXPECT_EQ(change.make(), action == CriticalAction::fail ? DosError::fail_on_critical_error
                                                                    : DosError::write_protected)
                << change.what;
            EXPECT_EQ(codes, std::vector<std::uint16_t>{critical_error::write_protect}) << change.what;
        }
    }
    // A host file is put in place by a second name only where no journal
    // wants the bytes.
    dos.set_journal(nullptr);
    answer = CriticalAction::fail;
    codes.clear();
    EXPECT_EQ(dos.put_host_file("D:\\DATA.TXT", kept_fd, put), DosError::fail_on_critical_error);
    EXPECT_EQ(codes, std::vector<std::uint16_t>{critical_error::write_protect});
    ::close(kept_fd);
    EXPECT_FALSE(put);
    // A read-only file is still one for a removal: DOS refuses it before it
    // meets the disk.
    codes.clear();
    EXPECT_EQ(dos.remove_file("D:\\LOCKED.TXT"), DosError::access_denied);
    EXPECT_TRUE(codes.empty());

    DosError error = DosError::none;
    EXPECT_EQ(read_dos_file(dos, "D:\\DATA.TXT", error), "old");
    EXPECT_EQ(error, DosError::none);
    EntryKind kind = EntryKind::none;
    EXPECT_EQ(dos.entry_kind("D:\\SUB", kind), DosError::none);
    EXPECT_EQ(kind, EntryKind::directory);
    EXPECT_EQ(journal.told, 0);
    EXPECT_EQ(changing_calls(), calls_before);
    EXPECT_EQ(disk(), before);
    if (GetParam() == Kind::image) {
        EXPECT_EQ(testing::check_volume(place), "");
    }
}

// A diskette drive keeps its write protection for every disk that goes in.
TEST_P(WriteProtected, a_diskette_drive_is_write_protected_for_each_disk)
{
    const std::map<std::string, std::string> before = disk();
    mount(DriveKind::diskette);
    Dos& dos = t.machine.dos;
    EXPECT_EQ(write_file(dos, "D:\\NEW.TXT", "new"), DosError::fail_on_critical_error);
    dos.set_disk_inserted('D', false);
    dos.set_disk_inserted('D', true);
    EXPECT_EQ(dos.make_directory("D:\\NEWDIR"), DosError::fail_on_critical_error);
    DosError error = DosError::none;
    EXPECT_EQ(read_dos_file(dos, "D:\\DATA.TXT", error), "old");
    EXPECT_EQ(disk(), before);
}

// A run that never writes a drive holds no lock of it: a run that may write
// it locks it alongside, and a drive another run holds is still read.
TEST_P(WriteProtected, takes_no_lock)
{
    mount();
    Dos& dos = t.machine.dos;
    EXPECT_EQ(dos.lock_drive('D').error, DosError::none);
    DosError error = DosError::none;
    EXPECT_EQ(read_dos_file(dos, "D:\\DATA.TXT", error), "old");
    {
        Screen screen;
        PosixFileSystem host;
        Dos other(screen, host);
        if (GetParam() == Kind::image)
            ASSERT_EQ(other.mount_image('D', place, 0, DriveKind::fixed), "");
        else
            ASSERT_EQ(other.mount('D', place, DriveKind::fixed), DosError::none);
        EXPECT_EQ(other.lock_drive('D').error, DosError::none);
        EXPECT_EQ(write_file(other, "D:\\THEIRS.TXT", "theirs"), DosError::none);
        // What the other run wrote is read here, while it holds the drive.
        EXPECT_EQ(read_dos_file(dos, "D:\\THEIRS.TXT", error), "theirs");
        EXPECT_EQ(error, DosError::none);
        EXPECT_EQ(dos.lock_drive('D').error, DosError::none);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, WriteProtected, ::testing::Values(Kind::folder, Kind::image),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                             return info.param == Kind::image ? "Image" : "Folder";
                         });

// Two letters on one volume of an image, one of them write-protected: the
// other writes, the write-protected one reads what it wrote and writes
// nothing.
TEST(WriteProtectedImage, a_second_letter_on_the_volume_keeps_its_own_protection)
{
    TestMachine t;
    const std::string image = t.temp_root + "/disk.img";
    testing::make_image(image, testing::FatSize::fat12);
    Dos& dos = t.machine.dos;
    ASSERT_EQ(dos.mount_image('D', image, 0, DriveKind::fixed, DriveAccess::write_protected), "");
    ASSERT_EQ(dos.mount_image('E', image, 0, DriveKind::fixed), "");
    EXPECT_EQ(write_file(dos, "D:\\MINE.TXT", "mine"), DosError::fail_on_critical_error);
    EXPECT_EQ(write_file(dos, "E:\\MINE.TXT", "mine"), DosError::none);
    DosError error = DosError::none;
    EXPECT_EQ(read_dos_file(dos, "D:\\MINE.TXT", error), "mine");
    EXPECT_EQ(dos.remove_file("D:\\MINE.TXT"), DosError::fail_on_critical_error);
    EXPECT_EQ(dos.remove_file("E:\\MINE.TXT"), DosError::none);
    EXPECT_EQ(testing::check_volume(image), "");
}

}  // namespace
}  // namespace zuz::platform
