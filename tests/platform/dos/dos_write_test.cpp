// Files opened for writing take their target's place only when they are
// closed: until then, and after any failure or crash on the way, the target
// holds its old bytes, whole.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <span>

#include "platform/dos/dos.h"
#include "support/test_machine.h"

namespace zuz::platform {
namespace {

using testing::Disk;
using testing::FaultRepeat;
using testing::HostFault;
using testing::TestMachine;
using Names = std::vector<std::string>;

// These 14 bytes differ from new_bytes in length and first letter, and they are not empty, so a
// check can tell the old file, the new file and a missing file (read as an empty string) apart.
const std::string old_bytes = "old settings\r\n";
// Longer than one write buffer (64 KiB), so it reaches the host before close.
const std::string new_bytes(70000, 'n');

// Picks out the host names with a leading dot, which is how the tests see a file that is still
// being written. Any other dotted entry counts too, so a test that makes one itself must call this
// first.
Names hidden_entries(const TestMachine& t, char letter)
{
    Names hidden;
    for (const std::string& name : t.host_entries(letter))
        if (name.front() == '.')
            hidden.push_back(name);
    return hidden;
}

// How the host makes the file that takes the writes: an unnamed file, or,
// on a file system without those, a hidden one.
enum class NewFiles { unnamed, hidden };

// Only the hidden kind needs a change to the host, as unnamed files are what a fresh TestMachine
// uses. Call it before the file is opened, because the choice between the two is made when the new
// file is created.
void make_new_files(TestMachine& t, NewFiles kind)
{
    if (kind == NewFiles::hidden)
        t.host.refuse_unnamed_files();
}

std::string name_of(NewFiles kind) { return kind == NewFiles::unnamed ? "unnamed" : "hidden"; }

// Gives back the open's error when there is no file to write. Otherwise the write's own result is
// dropped, since close reports a failed write again, so the one value returned covers both steps.
DosError write_and_close(Dos& dos, std::string_view path, std::string_view bytes)
{
    OpenResult opened = dos.open(path, FileMode::write_binary);
    if (!opened.ok())
        return opened.error;
    opened.file.write(bytes);
    return opened.file.close();
}

enum class Target { exists, missing };

// A machine whose host makes new files of `kind`, with the old file under
// `host_name` when the target exists.
void prepare(TestMachine& t, NewFiles kind, Target target, const std::string& host_name = "DATA.BIN")
{
    make_new_files(t, kind);
    // With a missing target nothing is put on drive C:, and the checks that expect an empty
    // listing after a failure rely on that.
    if (target == Target::exists)
        t.write_host_file('C', host_name, old_bytes);
}

// Runs the four pairings of new-file kind and target, each on its own machine. The disk is looked
// at twice, after the write and after the close, so a replacement that came too early would show.
// The host name is in lower case and the DOS path in upper case, so the existing file must be
// found whatever its case.
TEST(DosWrite, the_target_is_untouched_until_close_and_then_replaced_in_one_step)
{
    for (NewFiles kind : {NewFiles::unnamed, NewFiles::hidden}) {
        for (Target target : {Target::exists, Target::missing}) {
            SCOPED_TRACE(name_of(kind));
            TestMachine t;
            prepare(t, kind, target, "data.bin");
            OpenResult opened = t.machine.dos.open("C:\\DATA.BIN", FileMode::write_binary);
            ASSERT_TRUE(opened.ok());
            // The 70000 bytes overflow the 65536-byte buffer, so some of them are with the host by
            // now. A writer working on the target itself would already have spoiled it, and the
            // checks below would see that.
            EXPECT_EQ(opened.file.write(new_bytes), DosError::none);
            if (target == Target::exists) {
                EXPECT_EQ(t.read_host_file('C', "data.bin"), old_bytes);
            } else {
                EXPECT_FALSE(t.host_exists('C', "DATA.BIN"));
            }
            // An unnamed file is in no folder until it is closed.
            EXPECT_EQ(hidden_entries(t, 'C').size(), kind == NewFiles::unnamed ? 0u : 1u);
            // The drive event belongs to the finished replacement: nothing is reported while the
            // bytes are only on their way, and exactly one line follows the close.
            EXPECT_TRUE(t.drive_events.lines.empty());

            EXPECT_EQ(opened.file.close(), DosError::none);
            // An existing file keeps its host name.
            const std::string host_name = target == Target::exists ? "data.bin" : "DATA.BIN";
            // The whole listing is compared, so a hidden file left beside the target would fail
            // here as well.
            EXPECT_EQ(t.host_entries('C'), Names{host_name});
            EXPECT_EQ(t.read_host_file('C', host_name), new_bytes);
            // The event names the file by its DOS path, in upper case even where the host file is
            // data.bin.
            EXPECT_EQ(t.drive_events.lines, Names{"wrote C:\\DATA.BIN"});
        }
    }
}

// One host fault and what must come of it. The fault strikes the nth use of `call`, once or from
// then on, and `error` is what the file's close is expected to return.
struct CloseFault {
    std::string_view name;
    HostCall call;
    int nth;
    HostFault fault;
    FaultRepeat repeat;
    DosError error;
    bool replaced;  // the new file is in place all the same
};

// Twelve faults meet two kinds of new file and two targets. The two naming faults are left out for
// hidden files, which makes 44 runs. In each one the result of close, the target's bytes, the
// drive events and the full listing must agree on whether the file was saved.
TEST(DosWrite, a_failure_at_any_step_of_close_leaves_the_old_file_and_nothing_else)
{
    // No handler is installed: a hardware error fails the request.
    const CloseFault cases[] = {
        {"disk full", HostCall::write, 1, HostFault::disk_full, FaultRepeat::once, DosError::disk_full, false},
        {"short writes", HostCall::write, 1, HostFault::short_write, FaultRepeat::from_then_on, DosError::disk_full,
         false},
        {"write error", HostCall::write, 1, HostFault::io_error, FaultRepeat::once,
         DosError::fail_on_critical_error, false},
        {"file sync error", HostCall::sync, 1, HostFault::io_error, FaultRepeat::once,
         DosError::fail_on_critical_error, false},
        {"file sync disk full", HostCall::sync, 1, HostFault::disk_full, FaultRepeat::once, DosError::disk_full,
         false},
        {"close error", HostCall::close, 1, HostFault::io_error, FaultRepeat::once, DosError::fail_on_critical_error,
         false},
        {"naming refused", HostCall::link, 1, HostFault::io_error, FaultRepeat::once,
         DosError::fail_on_critical_error, false},
        {"naming on a full disk", HostCall::link, 1, HostFault::disk_full, FaultRepeat::once, DosError::disk_full,
         false},
        {"rename error", HostCall::rename, 1, HostFault::io_error, FaultRepeat::once,
         DosError::fail_on_critical_error, false},
        {"rename refused", HostCall::rename, 1, HostFault::access_denied, FaultRepeat::once,
         DosError::access_denied, false},
        // The rename is done when the folder's sync fails: the new file
        // stands, so the file is saved.
        {"folder sync error", HostCall::sync, 2, HostFault::io_error, FaultRepeat::once, DosError::none, true},
        // One short write is no failure: the rest is written after it.
        {"one short write", HostCall::write, 1, HostFault::short_write, FaultRepeat::once, DosError::none, true},
    };
    for (const CloseFault& c : cases) {
        for (NewFiles kind : {NewFiles::unnamed, NewFiles::hidden}) {
            for (Target target : {Target::exists, Target::missing}) {
                // A hidden file has its name from the start.
                if (kind == NewFiles::hidden && c.call == HostCall::link)
                    continue;
                // The trace carries all three loop variables, since the same fault can end
                // differently from one combination to the next.
                SCOPED_TRACE(std::string(c.name) + (target == Target::exists ? ", old file, " : ", new file, ") +
                             name_of(kind));
                TestMachine t;
                prepare(t, kind, target);
                OpenResult opened = t.machine.dos.open("C:\\DATA.BIN", FileMode::write_binary);
                ASSERT_TRUE(opened.ok());
                // The fault is set after the open has succeeded, so it meets the host calls of the
                // write and the close, not those that made the new file.
                t.host.fail(c.call, c.nth, c.fault, c.repeat);
                // The result is not checked here: a write fault can already show at this point,
                // while a sync, link or rename fault comes only with close. Close has to report
                // either kind.
                opened.file.write(new_bytes);
                // An unnamed new file takes its name at once: what comes
                // after that (its descriptor's close, no rename at all) can
                // no longer fail it.
                const bool named_first = kind == NewFiles::unnamed && target == Target::missing &&
                                         (c.call == HostCall::close || c.call == HostCall::rename);
                // For example, "rename error" with an unnamed file and no old file expects
                // DosError::none and the new bytes, although its row says fail_on_critical_error
                // and false, because no rename takes place on that path.
                const bool replaced = c.replaced || named_first;
                EXPECT_EQ(opened.file.close(), named_first ? DosError::none : c.error);
                t.host.clear_faults();

                if (replaced) {
                    EXPECT_EQ(t.read_host_file('C', "DATA.BIN"), new_bytes);
                    EXPECT_EQ(t.drive_events.lines, Names{"wrote C:\\DATA.BIN"});
                } else {
                    // Without an old file there is nothing to read back. The listing below then
                    // has to be empty, which shows that no partial file was left under the
                    // target's name.
                    if (target == Target::exists) {
                        EXPECT_EQ(t.read_host_file('C', "DATA.BIN"), old_bytes);
                    }
                    EXPECT_TRUE(t.drive_events.lines.empty());
                }
                // A file named DATA.BIN is expected if the new one was saved or an old one was
                // there to begin with. Only a failed save of a new file leaves the folder empty.
                const bool stands = replaced || target == Target::exists;
                EXPECT_EQ(t.host_entries('C'), stands ? Names{"DATA.BIN"} : Names{});
            }
        }
    }
}

// A write of more than a buffer's worth goes to the host straight from the
// caller, after the bytes buffered before it, and meets its errors as every
// write does: told at once, again by every later write and by close.
TEST(DosWrite, a_large_write_keeps_every_error_of_the_host)
{
    // Four bytes stay in the buffer, so they reach the host only when the large write pushes them
    // out. That makes them host write 1 and the large block host write 2, the numbers the cases
    // below aim at.
    const std::string head = "head";
    const std::string large(300000, 'L');
    const CloseFault cases[] = {
        {"disk full on the buffered bytes", HostCall::write, 1, HostFault::disk_full, FaultRepeat::once,
         DosError::disk_full, false},
        {"disk full on the large write", HostCall::write, 2, HostFault::disk_full, FaultRepeat::once,
         DosError::disk_full, false},
        {"write error on the large write", HostCall::write, 2, HostFault::io_error, FaultRepeat::once,
         DosError::fail_on_critical_error, false},
        {"short writes", HostCall::write, 1, HostFault::short_write, FaultRepeat::from_then_on, DosError::disk_full,
         false},
        {"one short write of the large write", HostCall::write, 2, HostFault::short_write, FaultRepeat::once,
         DosError::none, true},
    };
    for (const CloseFault& c : cases) {
        SCOPED_TRACE(c.name);
        TestMachine t;
        t.write_host_file('C', "DATA.BIN", old_bytes);
        OpenResult opened = t.machine.dos.open("C:\\DATA.BIN", FileMode::write_binary);
        ASSERT_TRUE(opened.ok());
        // This must succeed in every case, as the bytes are only buffered and the fault is not set
        // until the next line.
        ASSERT_EQ(opened.file.write(head), DosError::none);
        t.host.fail(c.call, c.nth, c.fault, c.repeat);
        // The same error is expected three times: from the write that met it, from a later small
        // write, and from close. A fault set to strike once would be lost at the second call if
        // the file did not remember it. In the last case all three give DosError::none.
        EXPECT_EQ(opened.file.write(large), c.error);
        EXPECT_EQ(opened.file.write("tail"), c.error);
        EXPECT_EQ(opened.file.close(), c.error);
        t.host.clear_faults();

        // A saved file holds 4 + 300000 + 4 = 300008 bytes, in the order they were written.
        // Comparing inside EXPECT_TRUE keeps a failure from printing them all.
        EXPECT_TRUE(t.read_host_file('C', "DATA.BIN") == (c.replaced ? head + large + "tail" : old_bytes));
        EXPECT_EQ(t.host_entries('C'), Names{"DATA.BIN"});
    }
}

// After a crash at any host call the target is old or new, whole; what a
// crash can leave of the file being written is gone once the next run
// changes the drive.
TEST(DosWrite, a_crash_at_any_host_call_leaves_the_old_file_or_the_new_one_whole_and_nothing_else)
{
    for (NewFiles kind : {NewFiles::unnamed, NewFiles::hidden}) {
        for (Target target : {Target::exists, Target::missing}) {
            // An empty string stands for "no file" here and in `after`, so one comparison serves
            // both targets.
            const std::string before = target == Target::exists ? old_bytes : "";
            bool saw_old = false;
            bool saw_new = false;
            // The number of host calls is not known beforehand, so the crash point moves one call
            // further in each round, on a new machine, until a round gets through without
            // crashing.
            for (int nth = 1;; ++nth) {
                SCOPED_TRACE("crash at host call " + std::to_string(nth) + ", " + name_of(kind));
                TestMachine t;
                prepare(t, kind, target);
                // With no particular call named, calls of every kind count towards nth. The crash
                // is set after the old file is in place, so it falls within the DOS requests.
                t.host.crash_at(std::nullopt, nth);
                // The returned error is ignored, as a crashed run has nobody left to read it. Only
                // what is on the disk counts.
                write_and_close(t.machine.dos, "C:\\DATA.BIN", new_bytes);
                const std::string after =
                    t.host_exists('C', "DATA.BIN") ? t.read_host_file('C', "DATA.BIN") : "";
                EXPECT_TRUE(after == before || after == new_bytes) << after.size() << " bytes";
                // An event promises that the new file is in place. The reverse is not demanded,
                // because a crash may fall between the replacement and the report.
                if (!t.drive_events.lines.empty()) {
                    EXPECT_EQ(after, new_bytes);
                }
                saw_old = saw_old || after == before;
                saw_new = saw_new || after == new_bytes;
                // Unnamed, a new file has no name but its own at any moment.
                if (kind == NewFiles::unnamed && target == Target::missing) {
                    EXPECT_EQ(hidden_entries(t, 'C'), Names{});
                }

                EXPECT_EQ(testing::hidden_after_next_run(t, {'C'}), Names{});
                // The test for the end comes after the checks, so the first round without a crash
                // is checked too. That round supplies the new bytes even if no crash point does.
                if (!t.host.crashed())
                    break;
            }
            // Both outcomes must have turned up over the rounds. If only one had, the crash points
            // would not have reached both sides of the replacement, and the checks above would
            // prove little.
            EXPECT_TRUE(saw_old && saw_new);
        }
    }
}

// One open that must fail. Where `call` is empty the path alone causes the failure, and `nth` and
// `fault` are not used. `critical_codes` lists what the handler should be told, in order, and is
// empty when the request is refused without a critical error.
struct OpenFailure {
    std::string_view name;
    std::string_view path;
    std::optional<HostCall> call;  // the host call made to fail, if any
    int nth;
    HostFault fault;
    DosError error;
    std::vector<std::uint16_t> critical_codes;
};

// Two kinds of refusal are kept apart. A permission or a bad path gives its error directly, while
// a write-protected or absent disk first calls the handler. Since the handler ignores the error,
// the caller gets write_protected or not_ready here and not fail_on_critical_error.
TEST(DosWrite, opening_fails_up_front_where_the_file_could_not_be_made)
{
    // The handler ignores every critical error, so the request's own error shows.
    const OpenFailure cases[] = {
        {"read-only file", "C:\\DATA.BIN", HostCall::open_at, 1, HostFault::access_denied, DosError::access_denied,
         {}},
        {"write-protected disk", "C:\\DATA.BIN", HostCall::open_at, 1, HostFault::write_protected,
         DosError::write_protected, {critical_error::write_protect}},
        {"folder closed to new files", "C:\\DATA.BIN", HostCall::open_unnamed, 1, HostFault::access_denied,
         DosError::access_denied, {}},
        {"new file on a write-protected disk", "C:\\NEW.BIN", HostCall::open_unnamed, 1,
         HostFault::write_protected, DosError::write_protected, {critical_error::write_protect}},
        {"missing directory", "C:\\NOPE\\DATA.BIN", std::nullopt, 0, HostFault::io_error, DosError::path_not_found,
         {}},
        {"a directory of that name", "C:\\SUB", std::nullopt, 0, HostFault::io_error, DosError::access_denied, {}},
        {"refused name", "C:\\DA?A.BIN", std::nullopt, 0, HostFault::io_error, DosError::path_not_found, {}},
        {"unmapped drive", "Q:\\DATA.BIN", std::nullopt, 0, HostFault::io_error, DosError::invalid_drive, {}},
        {"diskette out", "A:\\DATA.BIN", std::nullopt, 0, HostFault::io_error, DosError::not_ready,
         {critical_error::drive_not_ready}},
    };
    for (const OpenFailure& c : cases) {
        SCOPED_TRACE(c.name);
        TestMachine t;
        t.mount_diskette('A', Disk::out);
        t.write_host_file('C', "DATA.BIN", old_bytes);
        t.make_host_directory('C', "SUB");
        std::vector<std::uint16_t> codes;
        t.machine.dos.set_critical_error_handler([&](std::uint16_t code, std::uint16_t, std::uint16_t, std::uint16_t) {
            // Only the low byte is kept, so the comparison with the expected codes does not depend
            // on the upper one.
            codes.push_back(code & 0xFF);
            return CriticalAction::ignore;
        });
        // The drive is the run's already: the fault meets the open itself.
        t.machine.dos.open("C:\\FIRST.TXT", FileMode::write_text).file.discard();
        if (c.call)
            t.host.fail(*c.call, c.nth, c.fault);
        // The error must come from the open itself, before a byte is written, so a caller need not
        // wait for close to learn of it.
        EXPECT_EQ(t.machine.dos.open(c.path, FileMode::write_text).error, c.error);
        EXPECT_EQ(codes, c.critical_codes);
        EXPECT_EQ(t.read_host_file('C', "DATA.BIN"), old_bytes);
        // The listing also shows that the discarded FIRST.TXT left nothing behind, and neither did
        // the failed open.
        EXPECT_EQ(t.host_entries('C'), (Names{"DATA.BIN", "SUB"}));
        EXPECT_TRUE(t.drive_events.lines.empty());
    }
}

// The read-only attribute is the owner's write permission, whoever runs the
// installer: the super-user, whom the host's own checks do not stop, too.
TEST(DosWrite, a_read_only_file_or_folder_is_never_changed)
{
    namespace fs = std::filesystem;
    struct Case {
        std::string_view name;
        std::function<DosError(Dos&)> request;
    };
    // In these three requests DATA.BIN is what would be changed or lost, so its own permission
    // decides. NEW.TMP and the folder stay writable, which leaves the file as the sole reason for
    // the refusal.
    const Case on_the_file[] = {
        {"open for writing", [](Dos& dos) { return dos.open("C:\\SUB\\DATA.BIN", FileMode::write_binary).error; }},
        {"remove", [](Dos& dos) { return dos.remove_file("C:\\SUB\\DATA.BIN"); }},
        {"replace", [](Dos& dos) { return dos.replace_file("C:\\SUB\\NEW.TMP", "C:\\SUB\\DATA.BIN"); }},
    };
    // Here the files are writable and the folder is not. A move counts as a change to the folder
    // at both ends, so taking a file out and bringing one in are both refused.
    const Case in_the_folder[] = {
        {"a new file", [](Dos& dos) { return dos.open("C:\\SUB\\MORE.BIN", FileMode::write_binary).error; }},
        {"a new directory", [](Dos& dos) { return dos.make_directory("C:\\SUB\\MORE"); }},
        {"a new name", [](Dos& dos) { return dos.replace_file("C:\\SUB\\NEW.TMP", "C:\\SUB\\MOVED.TMP"); }},
        {"a move out", [](Dos& dos) { return dos.replace_file("C:\\SUB\\NEW.TMP", "C:\\MOVED.TMP"); }},
        {"a move in", [](Dos& dos) { return dos.replace_file("C:\\OTHER.TMP", "C:\\SUB\\OTHER.TMP"); }},
    };
    enum class ReadOnly { file, folder };
    for (ReadOnly what : {ReadOnly::file, ReadOnly::folder}) {
        // The two arrays have three and five elements and so differ in type. Turning each into a
        // span gives the conditional expression one type to loop over.
        for (const Case& c : what == ReadOnly::file ? std::span<const Case>(on_the_file)
                                                     : std::span<const Case>(in_the_folder)) {
            SCOPED_TRACE(c.name);
            TestMachine t;
            t.make_host_directory('C', "SUB");
            t.write_host_file('C', "SUB/DATA.BIN", old_bytes);
            t.write_host_file('C', "SUB/NEW.TMP", new_bytes);
            t.write_host_file('C', "OTHER.TMP", new_bytes);
            const std::string changed = t.host_path('C', what == ReadOnly::file ? "SUB/DATA.BIN" : "SUB");
            // The folder keeps its execute permission, which the host needs to look up names
            // inside it. Without it, an ordinary user's requests would fail on the lookup and not
            // on the missing write permission.
            const fs::perms read_and_enter = fs::perms::owner_read | fs::perms::owner_exec;
            fs::permissions(changed, what == ReadOnly::file ? fs::perms::owner_read : read_and_enter);

            EXPECT_EQ(c.request(t.machine.dos), DosError::access_denied);

            // The permissions are given back before the checks, so that reading the folder and
            // later removing its entries do not depend on who runs the test.
            fs::permissions(changed, fs::perms::owner_all);
            EXPECT_EQ(t.read_host_file('C', "SUB/DATA.BIN"), old_bytes);
            EXPECT_EQ(t.host_entries('C', "SUB"), (Names{"DATA.BIN", "NEW.TMP"}));
            EXPECT_EQ(t.host_entries('C'), (Names{"OTHER.TMP", "SUB"}));
            EXPECT_TRUE(t.drive_events.lines.empty());
        }
    }
}

// Renaming changes the folder and not the file's contents, so a read-only file may be the source
// of replace_file, though the test above shows that it may not be the target.
TEST(DosWrite, a_read_only_file_may_be_read_and_renamed)
{
    TestMachine t;
    t.write_host_file('C', "DATA.BIN", old_bytes);
    std::filesystem::permissions(t.host_path('C', "DATA.BIN"), std::filesystem::perms::owner_read);
    OpenResult reader = t.machine.dos.open("C:\\DATA.BIN", FileMode::read_binary);
    ASSERT_TRUE(reader.ok());
    EXPECT_EQ(reader.file.read_byte(), 'o');
    EXPECT_EQ(reader.file.close(), DosError::none);
    EXPECT_EQ(t.machine.dos.replace_file("C:\\DATA.BIN", "C:\\DATA.OLD"), DosError::none);
    EXPECT_EQ(t.read_host_file('C', "DATA.OLD"), old_bytes);
}

// The reader is opened after the writer, yet must get the old contents, because the writer's bytes
// go to a separate file until close. If both shared one file, the loop could read back its own
// output.
TEST(DosWrite, a_file_being_written_can_be_read_as_it_was)
{
    TestMachine t;
    t.write_host_file('C', "AUTOEXEC.BAT", "PATH C:\\DOS\r\n");
    OpenResult writer = t.machine.dos.open("C:\\AUTOEXEC.BAT", FileMode::write_text);
    OpenResult reader = t.machine.dos.open("C:\\AUTOEXEC.BAT", FileMode::read_text);
    ASSERT_TRUE(writer.ok() && reader.ok());
    // A copy onto its own source.
    EXPECT_EQ(writer.file.write("REM "), DosError::none);
    // A negative value from read_byte marks the end of the file and stops the loop. With "REM "
    // written first, the result is the old line with four bytes in front, its line end unchanged.
    for (int byte = reader.file.read_byte(); byte >= 0; byte = reader.file.read_byte())
        EXPECT_EQ(writer.file.write(std::string(1, static_cast<char>(byte))), DosError::none);
    EXPECT_EQ(writer.file.close(), DosError::none);
    EXPECT_EQ(reader.file.close(), DosError::none);
    EXPECT_EQ(t.read_host_file('C', "AUTOEXEC.BAT"), "REM PATH C:\\DOS\r\n");
}

// A file can be dropped in two ways: its object goes out of scope, or another is assigned over it.
// Both must throw the new bytes away, even though more than a buffer's worth was written.
TEST(DosWrite, a_file_dropped_without_close_leaves_the_target_as_it_was)
{
    TestMachine t;
    t.write_host_file('C', "CGI.CFG", old_bytes);
    {
        OpenResult dropped = t.machine.dos.open("C:\\CGI.CFG", FileMode::write_text);
        ASSERT_TRUE(dropped.ok());
        dropped.file.write(new_bytes);
    }
    OpenResult replaced = t.machine.dos.open("C:\\CGI.CFG", FileMode::write_text);
    ASSERT_TRUE(replaced.ok());
    replaced.file.write(new_bytes);
    // Assigning an empty DosFile gives up the open one without closing it, which must count as a
    // discard and not as a save.
    replaced.file = DosFile();
    EXPECT_EQ(t.read_host_file('C', "CGI.CFG"), old_bytes);
    EXPECT_EQ(t.host_entries('C'), Names{"CGI.CFG"});
    EXPECT_TRUE(t.drive_events.lines.empty());
}

// The writer stays open throughout the loop, since its hidden file exists only until close. Every
// DOS request that takes a path is tried on that name, and then on a folder with a similar one.
TEST(DosWrite, the_hidden_file_is_no_dos_name)
{
    TestMachine t;
    make_new_files(t, NewFiles::hidden);
    OpenResult writer = t.machine.dos.open("C:\\DATA.BIN", FileMode::write_binary);
    ASSERT_TRUE(writer.ok());
    // The name is taken before .zuz-folder is made, as that folder would be counted as a second
    // hidden entry.
    const Names hidden = hidden_entries(t, 'C');
    ASSERT_EQ(hidden.size(), 1u);
    // A folder left with a hidden name is no DOS directory either.
    t.make_host_directory('C', ".zuz-folder");
    Dos& dos = t.machine.dos;
    for (const std::string& name : {hidden[0], std::string(".zuz-folder")}) {
        SCOPED_TRACE(name);
        std::string upper = name;
        std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
        // Three spellings are tried: the host name as it stands in the current directory, the full
        // path in upper case, and a shortened form. For .zuz-folder the last one is C:\.ZUZ-.
        for (const std::string& path : {name, "C:\\" + upper, "C:\\" + upper.substr(0, 5)}) {
            EXPECT_FALSE(dos.open(path, FileMode::read_binary).ok()) << path;
            EXPECT_FALSE(dos.open(path, FileMode::write_binary).ok()) << path;
            EXPECT_NE(dos.change_directory(path), DosError::none) << path;
            EXPECT_NE(dos.make_directory(path), DosError::none) << path;
            EXPECT_NE(dos.remove_file(path), DosError::none) << path;
            EXPECT_NE(dos.replace_file(path, "C:\\STOLEN"), DosError::none) << path;
        }
    }
    EXPECT_EQ(dos.current_directory(), "C:\\");
    // The close still succeeds, so none of the refused requests removed, renamed or replaced the
    // file being written.
    EXPECT_EQ(writer.file.close(), DosError::none);
    EXPECT_EQ(t.host_entries('C'), (Names{".zuz-folder", "DATA.BIN"}));
}

// The umask is fixed at 022 so that the expected mode of a new file, 0666 less 022 = 0644, does
// not depend on who runs the test. It belongs to the whole process, so the old value is put back
// afterwards. The old files get 0640 and 0600, which a new file could not have by chance.
TEST(DosWrite, a_new_file_has_the_plain_mode_and_a_replaced_file_keeps_its_own)
{
    const mode_t saved_umask = ::umask(022);
    TestMachine t;
    t.write_host_file('C', "KEPT.TXT", old_bytes);
    ::chmod(t.host_path('C', "KEPT.TXT").c_str(), 0640);
    t.write_host_file('C', "SWAPPED.TXT", old_bytes);
    ::chmod(t.host_path('C', "SWAPPED.TXT").c_str(), 0600);
    EXPECT_EQ(write_and_close(t.machine.dos, "C:\\KEPT.TXT", new_bytes), DosError::none);
    EXPECT_EQ(write_and_close(t.machine.dos, "C:\\NEW.TXT", new_bytes), DosError::none);
    // Written beside it and put in its place, as start-up files are.
    EXPECT_EQ(write_and_close(t.machine.dos, "C:\\SWAPPED.TMP", new_bytes), DosError::none);
    // SWAPPED.TMP is a new file with the plain mode, but what ends up as SWAPPED.TXT must have the
    // 0600 of the file it replaces. The bytes come from the source and the mode from the target.
    EXPECT_EQ(t.machine.dos.replace_file("C:\\SWAPPED.TMP", "C:\\SWAPPED.TXT"), DosError::none);
    ::umask(saved_umask);

    // The mask 07777 drops the file type that st_mode also holds, leaving the permission bits to
    // compare. The status starts out zeroed, so a failed stat yields 0 and not a stray value.
    const auto mode = [&](const char* name) {
        struct stat status {};
        EXPECT_EQ(::stat(t.host_path('C', name).c_str(), &status), 0) << name;
        return status.st_mode & 07777;
    };
    EXPECT_EQ(mode("KEPT.TXT"), 0640u);
    EXPECT_EQ(mode("NEW.TXT"), 0644u);
    EXPECT_EQ(mode("SWAPPED.TXT"), 0600u);
    EXPECT_EQ(t.read_host_file('C', "SWAPPED.TXT"), new_bytes);
}

}  // namespace
}  // namespace zuz::platform
