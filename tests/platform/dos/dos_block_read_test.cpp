/*
 * Checks how an open DOS file behaves when block reads, single-byte reads and size queries are
 * mixed, when two open files are compared, and when a write is dropped. Each test builds its own
 * TestMachine, stores files in the host folder behind a drive, and opens them by DOS path through
 * the machine's Dos object. Host faults are armed after the files are open, so they strike the
 * call under test and not the opening.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/dos/dos.h"
#include "support/test_machine.h"

namespace zuz::platform {
namespace {

using testing::FaultRepeat;
using testing::HostFault;
using testing::TestMachine;

// Since 7 is odd, each full run of 256 positions holds every byte value once, and i / 256 shifts
// the next run by one: position 0 gives 0, position 1 gives 7, position 256 gives 1. Data read
// from a place 256 bytes off therefore does not match, which a pattern repeating every 256 bytes
// would hide.
std::string every_byte_value(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    return bytes;
}

// Asking for the file's size on the way does not move the reading.
TEST(DosBlockRead, reads_every_byte_after_what_read_byte_buffered)
{
    TestMachine t;
    const std::string stored = every_byte_value(10000);
    t.write_host_file('C', "DRIVER.SYS", stored);
    OpenResult opened = t.machine.dos.open("C:\\DRIVER.SYS", FileMode::read_binary);
    ASSERT_TRUE(opened.ok());

    // The first stored byte is 0, so a read_byte that returned -1 would show up as 0xFF in the
    // comparison below. The blocks must go on from position 1: if each is filled, 1 + 3 * 3000 +
    // 999 = 10000.
    std::string bytes(1, static_cast<char>(opened.file.read_byte()));
    char block[3000];
    for (;;) {
        EXPECT_EQ(opened.file.stored_size(), stored.size());
        const DosFile::ReadResult result = opened.file.read(block, sizeof block);
        ASSERT_EQ(result.error, DosError::none);
        if (result.count == 0)
            break;
        bytes.append(block, result.count);
    }
    EXPECT_EQ(bytes, stored);
    // Reading again after the end gives no bytes again.
    EXPECT_EQ(opened.file.read(block, sizeof block).count, 0U);
}

TEST(DosBlockRead, a_host_error_is_reported_as_the_reads_error)
{
    TestMachine t;
    t.write_host_file('C', "DRIVER.SYS", "driver");
    int general_failures = 0;
    t.machine.dos.set_critical_error_handler([&](std::uint16_t code, std::uint16_t, std::uint16_t, std::uint16_t) {
        general_failures += code == critical_error::general_failure;
        // Ignoring the critical error does not make the read a success: the result still carries
        // the error and no bytes.
        return CriticalAction::ignore;
    });
    OpenResult opened = t.machine.dos.open("C:\\DRIVER.SYS", FileMode::read_binary);
    ASSERT_TRUE(opened.ok());
    t.host.fail(HostCall::read, 1, HostFault::io_error);
    char block[16];
    const DosFile::ReadResult result = opened.file.read(block, sizeof block);
    EXPECT_EQ(result.count, 0U);
    EXPECT_EQ(result.error, DosError::general_failure);
    EXPECT_EQ(general_failures, 1);
}

// The size is asked for with three seeks: where the reading is, the end,
// and back. Where the host fails the first two, it cannot tell the size and
// the reading goes on; where it fails the way back, the reading ends with
// a read error after the bytes already buffered, never in the wrong place.
TEST(DosBlockRead, a_size_the_host_cannot_tell_is_none)
{
    for (const int failing_seek : {1, 2, 3}) {
        SCOPED_TRACE(failing_seek);
        TestMachine t;
        t.machine.dos.set_critical_error_handler(
            [](std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t) { return CriticalAction::fail; });
        t.write_host_file('C', "DRIVER.SYS", "driver");
        OpenResult opened = t.machine.dos.open("C:\\DRIVER.SYS", FileMode::read_binary);
        ASSERT_TRUE(opened.ok());
        EXPECT_EQ(opened.file.read_byte(), 'd');
        t.host.fail(HostCall::seek, failing_seek, HostFault::io_error);
        EXPECT_EQ(opened.file.stored_size(), std::nullopt);
        // What was read from the host before is still right.
        char block[16];
        // read_byte took the first of six bytes, so the 16-byte block gets the five left in the
        // buffer, whichever seek failed.
        const DosFile::ReadResult buffered = opened.file.read(block, sizeof block);
        EXPECT_EQ(std::string(block, buffered.count), "river");
        const DosFile::ReadResult after = opened.file.read(block, sizeof block);
        EXPECT_EQ(after.count, 0U);
        // The handler's answer, fail, is what turns the lost position into fail_on_critical_error.
        // close gives the same error again, so a caller that checks close alone still learns of
        // it.
        const DosError error = failing_seek < 3 ? DosError::none : DosError::fail_on_critical_error;
        EXPECT_EQ(after.error, error);
        EXPECT_EQ(opened.file.close(), error);
    }
}

// Names that reach C:\ZUZ\ZOZUZE.SYS, and names that do not.
TEST(DosFileIdentity, every_spelling_of_one_file_is_the_same_file)
{
    TestMachine t;
    t.make_host_directory('C', "ZUZ");
    t.write_host_file('C', "ZUZ/ZOZUZE.SYS", "driver");
    // Same contents as ZOZUZE.SYS, so comparing contents would not tell the two apart.
    t.write_host_file('C', "ZUZ/OTHER.SYS", "driver");
    // D: is a second mount of the folder behind C:, which gives one host file a path on two
    // drives.
    ASSERT_EQ(t.machine.dos.mount('D', t.host_path('C'), DriveKind::fixed), DosError::none);
    OpenResult file = t.machine.dos.open("C:\\ZUZ\\ZOZUZE.SYS", FileMode::read_binary);
    ASSERT_TRUE(file.ok());

    // "C:ZUZ\\ZOZUZE.SYS" has no backslash after the colon, so it starts at the current directory
    // of C:, here still the root. NUL opens successfully, but as a device and not as a file of the
    // drive.
    const struct {
        std::string_view path;
        bool same;
    } cases[] = {
        {"c:\\zuz\\zozuze.sys", true},      {"C:\\ZUZ\\.\\ZOZUZE.SYS", true}, {"C:\\ZUZ\\..\\ZUZ\\ZOZUZE.SYS", true},
        {"D:\\ZUZ\\ZOZUZE.SYS", true},      {"C:ZUZ\\ZOZUZE.SYS", true},      {"C:\\ZUZ\\OTHER.SYS", false},
        {"C:\\NUL", false},
    };
    for (const auto& c : cases) {
        OpenResult other = t.machine.dos.open(c.path, FileMode::read_binary);
        ASSERT_TRUE(other.ok()) << c.path;
        EXPECT_EQ(file.file.same_file(other.file), c.same) << c.path;
        EXPECT_EQ(other.file.same_file(file.file), c.same) << c.path;
    }
}

TEST(DosFileIdentity, a_file_that_cannot_be_told_is_not_the_same)
{
    TestMachine t;
    t.write_host_file('C', "ZOZUZE.SYS", "driver");
    OpenResult one = t.machine.dos.open("C:\\ZOZUZE.SYS", FileMode::read_binary);
    OpenResult two = t.machine.dos.open("C:\\ZOZUZE.SYS", FileMode::read_binary);
    ASSERT_TRUE(one.ok() && two.ok());
    // The second status call falls within the first comparison, which then answers false. That
    // answer is not kept: the next comparison asks the host again and gets true.
    t.host.fail(HostCall::file_status, 2, HostFault::io_error);
    EXPECT_FALSE(one.file.same_file(two.file));
    EXPECT_TRUE(one.file.same_file(two.file));
    EXPECT_FALSE(one.file.same_file(DosFile()));
}

TEST(DosFileDiscard, a_discarded_file_leaves_its_target_as_it_was)
{
    TestMachine t;
    t.write_host_file('C', "ZOZUZE.SYS", "old driver");
    OpenResult opened = t.machine.dos.open("C:\\ZOZUZE.SYS", FileMode::write_binary);
    ASSERT_TRUE(opened.ok());
    ASSERT_EQ(opened.file.write(std::string(10000, 'n')), DosError::none);
    // discard drops the new contents and gives up the handle, so the close after it has nothing to
    // close. The folder listing shows that no working file stays behind either.
    opened.file.discard();
    EXPECT_EQ(opened.file.close(), DosError::invalid_handle);
    EXPECT_EQ(t.read_host_file('C', "ZOZUZE.SYS"), "old driver");
    EXPECT_EQ(t.host_entries('C'), (std::vector<std::string>{"ZOZUZE.SYS"}));
}

}  // namespace
}  // namespace zuz::platform
