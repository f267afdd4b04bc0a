// Undoing a run from its record: a run of the changes an installation
// makes (directories, a new driver, start-up files replaced through a
// temporary, the settings file written twice, a file deleted), then --undo
// on the same drives. The drive must come back byte for byte; a file
// changed since the run is kept and named; a run cut short at any host call,
// crash included, is undone to the state before it; and undo itself is
// swept over every host call with every fault, after which an undo on a
// sound disk finishes the job.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/undo_record.h"
#include "platform/record/record_folder.h"
#include "support/fault_sweep.h"
#include "support/test_session.h"

namespace zuz {
namespace {

namespace fs = std::filesystem;
using frontend::CommandOutput;
using platform::DosError;
using platform::record::DrivePlace;
using platform::record::RecordPlace;
using platform::record::RunEntry;
using platform::record::RunRecord;
using testing::TestMachine;
using testing::TestSession;

// Every entry below a folder: a directory as "DIR/", a file with its bytes.
using Tree = std::map<std::string, std::string>;

Tree tree_of(const std::string& folder)
{
    Tree tree;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().lexically_relative(folder).string();
        if (entry.is_directory()) {
            tree[name + "/"] = "";
        } else {
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            tree[name] = bytes.str();
        }
    }
    return tree;
}

// The names and sizes, for a failure message.
std::string listed(const Tree& tree)
{
    std::string text;
    for (const auto& [name, bytes] : tree)
        text += " " + name + (name.ends_with('/') ? "" : " (" + std::to_string(bytes.size()) + ")");
    return text;
}

#define EXPECT_TREE(actual, expected) \
    EXPECT_TRUE((actual) == (expected)) << "the drive holds" << listed(actual) << "\nexpected" << listed(expected)

RecordPlace place_of(const TestMachine& t) { return RecordPlace{t.temp_root, {}, "state"}; }
// The host place that names the drive in its records: the same for every
// machine of these tests, so that a drive and its records can be copied.
std::vector<DrivePlace> drives_of() { return {{'C', "test-drive-c"}}; }

void set_up_drive(const TestMachine& t)
{
    t.write_host_file('C', "CONFIG.SYS", "FILES=20\r\nBUFFERS=30\r\n");
    t.write_host_file('C', "AUTOEXEC.BAT", "@ECHO OFF\r\nPATH C:\\DOS\r\n");
    t.write_host_file('C', "OLD.TXT", "an old note\r\n");
    t.make_host_directory('C', "CP10");
}

// Errors are not checked here: a run cut short meets them, and the trees
// tell what each run did.
void write_file(platform::Dos& dos, std::string_view path, std::string_view bytes)
{
    platform::OpenResult opened = dos.open(path, platform::FileMode::write_binary);
    if (opened.ok() && opened.file.write(bytes) == DosError::none)
        opened.file.close();
}

// The changes of an installation, as the installer's writers make them.
void installation(platform::Dos& dos)
{
    dos.make_directory("C:\\CP10\\ZUZ");
    write_file(dos, "C:\\CP10\\ZUZ\\ZOZUZE.SYS", std::string(70000, 'Z'));
    write_file(dos, "C:\\RADOVIVI.SET", "first settings\r\n");
    write_file(dos, "C:\\ROREVUVA.TMP", "FILES=20\r\nBUFFERS=30\r\nDEVICE=C:\\CP10\\ZUZ\\ZOZUZE.SYS\r\n");
    dos.replace_file("C:\\ROREVUVA.TMP", "C:\\CONFIG.SYS");
    write_file(dos, "C:\\AUTOEXEC.SAV", "@ECHO OFF\r\nPATH C:\\DOS\r\n");
    dos.replace_file("C:\\AUTOEXEC.SAV", "C:\\AUTOEXEC.OLD");  // a move to a free name
    dos.remove_file("C:\\OLD.TXT");
    write_file(dos, "C:\\CP10\\ZUZ\\CGI.CFG", "PORT=COM1\r\n");
    write_file(dos, "C:\\RADOVIVI.SET", "second settings\r\n");
}

// Runs `changes` on the machine's drive C: with a record of its own, as one
// run of the installer.
template <typename Changes>
void recorded_run(TestMachine& t, Changes changes, std::int64_t time = 1000,
                  const std::vector<DrivePlace>& drives = drives_of())
{
    // A Dos of the run's own: the drive's lock ends with it, as with a
    // process that ends, however it ends.
    platform::Screen screen;
    platform::Dos dos(screen, t.host);
    dos.mount('C', t.host_path('C'), platform::DriveKind::fixed);
    RunRecord record(t.host, place_of(t), RunEntry{time, drives}, 1);
    dos.set_journal(&record);
    changes(dos);
}

// An undo on the machine's drive C:, through `host`, as one run of --undo.
CommandOutput undo_through(platform::HostFileSystem& host, const TestMachine& t)
{
    platform::Screen screen;
    platform::Dos dos(screen, host);
    EXPECT_EQ(dos.mount('C', t.host_path('C'), platform::DriveKind::fixed), DosError::none);
    return frontend::undo_last_run(dos, host, place_of(t), drives_of());
}

CommandOutput undo(TestMachine& t) { return undo_through(t.host, t); }

// An undo on a sound host, as the next --undo would run.
CommandOutput undo_on_a_sound_host(const TestMachine& t)
{
    platform::PosixFileSystem host;
    return undo_through(host, t);
}

TEST(Undo, GivesTheDriveBackByteForByteAndOnlyOnce)
{
    TestMachine t;
    set_up_drive(t);
    const Tree before = tree_of(t.host_path('C'));
    recorded_run(t, installation);
    const Tree after = tree_of(t.host_path('C'));
    ASSERT_NE(after, before);

    const CommandOutput first = undo(t);
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(first.err, "");
    // The paths in the reverse order of their last changes; the temporary
    // that came and went is no change at all.
    EXPECT_EQ(first.out,
              "removed C:\\RADOVIVI.SET\n"
              "removed C:\\CP10\\ZUZ\\CGI.CFG\n"
              "restored C:\\OLD.TXT\n"
              "removed C:\\AUTOEXEC.OLD\n"
              "restored C:\\CONFIG.SYS\n"
              "removed C:\\CP10\\ZUZ\\ZOZUZE.SYS\n"
              "removed C:\\CP10\\ZUZ\n");
    EXPECT_TREE(tree_of(t.host_path('C')), before);

    const CommandOutput second = undo(t);
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.out, "nothing left to undo on these drives\n");
    EXPECT_TREE(tree_of(t.host_path('C')), before);
}

TEST(Undo, RestoresTheBytesOfAFileTheRunFoundThereBeforeIt)
{
    TestMachine t;
    t.write_host_file('C', "RADOVIVI.SET", std::string("old\0settings\x1a", 13));
    const Tree before = tree_of(t.host_path('C'));
    recorded_run(t, [](platform::Dos& dos) { write_file(dos, "C:\\RADOVIVI.SET", "new"); });
    EXPECT_EQ(undo(t).out, "restored C:\\RADOVIVI.SET\n");
    EXPECT_TREE(tree_of(t.host_path('C')), before);
}

TEST(Undo, KeepsAndNamesWhatChangedSinceTheRunAndUndoesTheRest)
{
    TestMachine t;
    set_up_drive(t);
    const Tree before = tree_of(t.host_path('C'));
    recorded_run(t, installation);
    t.write_host_file('C', "CONFIG.SYS", "FILES=40\r\n");       // edited by the user
    t.write_host_file('C', "CP10/ZUZ/MINE.TXT", "my own\r\n");  // a file of the user's

    const CommandOutput output = undo(t);
    EXPECT_EQ(output.status, frontend::exit_undo_left_changed);
    EXPECT_EQ(output.out,
              "removed C:\\RADOVIVI.SET\n"
              "removed C:\\CP10\\ZUZ\\CGI.CFG\n"
              "restored C:\\OLD.TXT\n"
              "removed C:\\AUTOEXEC.OLD\n"
              "kept C:\\CONFIG.SYS: changed since the run\n"
              "removed C:\\CP10\\ZUZ\\ZOZUZE.SYS\n"
              "kept C:\\CP10\\ZUZ: it holds files the run did not make\n");
    Tree expected = before;
    expected["CONFIG.SYS"] = "FILES=40\r\n";
    expected["CP10/ZUZ/"] = "";
    expected["CP10/ZUZ/MINE.TXT"] = "my own\r\n";
    EXPECT_TREE(tree_of(t.host_path('C')), expected);
    // The run is undone as far as it is the run's: nothing is left of it.
    EXPECT_EQ(undo(t).out, "nothing left to undo on these drives\n");
    EXPECT_TREE(tree_of(t.host_path('C')), expected);
}

TEST(Undo, TakesTheRunsOfTheseDrivesNewestFirst)
{
    TestMachine t;
    set_up_drive(t);
    const Tree before = tree_of(t.host_path('C'));
    recorded_run(t, [](platform::Dos& dos) { write_file(dos, "C:\\RADOVIVI.SET", "one"); }, 1000);
    const Tree after_first = tree_of(t.host_path('C'));
    recorded_run(t, [](platform::Dos& dos) { write_file(dos, "C:\\RADOVIVI.SET", "two"); }, 2000);
    // A run on another folder as C: is no run on these drives.
    recorded_run(t, [](platform::Dos& dos) { write_file(dos, "C:\\X.TXT", "x"); }, 3000,
                 {{'C', "another-drive-c"}});
    fs::remove(t.host_path('C', "X.TXT"));

    EXPECT_EQ(undo(t).out, "restored C:\\RADOVIVI.SET\n");
    EXPECT_TREE(tree_of(t.host_path('C')), after_first);
    EXPECT_EQ(undo(t).out, "removed C:\\RADOVIVI.SET\n");
    EXPECT_TREE(tree_of(t.host_path('C')), before);
    EXPECT_EQ(undo(t).out, "nothing left to undo on these drives\n");
}

TEST(Undo, SaysSoWhenNothingIsRecorded)
{
    TestMachine t;
    const CommandOutput output = undo(t);
    EXPECT_EQ(output.status, 0);
    EXPECT_EQ(output.out, "nothing left to undo on these drives\n");
    EXPECT_FALSE(fs::exists(t.temp_root + "/state")) << "an undo made the records' folder";
}

TEST(Undo, HistoryListsTheRunsOnTheseDrivesWithWhatTheyChanged)
{
    TestMachine t;
    set_up_drive(t);
    EXPECT_EQ(frontend::list_history(t.host, place_of(t), drives_of()).out, "no run is recorded on these drives\n");
    recorded_run(t, installation, 86400);
    recorded_run(t, [](platform::Dos& dos) { write_file(dos, "C:\\RADOVIVI.SET", "third"); }, 90000);
    undo(t);
    const std::string drive = "C: test-drive-c";
    EXPECT_EQ(frontend::list_history(t.host, place_of(t), drives_of()).out,
              "1970-01-02 00:00:00 UTC  " + drive + "  not undone\n"
              "  made C:\\CP10\\ZUZ\n"
              "  added C:\\CP10\\ZUZ\\ZOZUZE.SYS\n"
              "  added C:\\RADOVIVI.SET\n"
              "  changed C:\\CONFIG.SYS\n"
              "  added C:\\AUTOEXEC.OLD\n"
              "  deleted C:\\OLD.TXT\n"
              "  added C:\\CP10\\ZUZ\\CGI.CFG\n"
              "1970-01-02 01:00:00 UTC  " + drive + "  undone\n"
              "  changed C:\\RADOVIVI.SET\n");
}

// A run that meets a fault at any host call, of the drive or of its
// record, or is killed there by a crash of the machine: the record holds
// everything that may have reached the drive, and an undo gives the drive
// back as it was before the run.
TEST(Undo, ARunCutShortOrFailingAtAnyHostCallIsUndoneToTheStateBeforeIt)
{
    using testing::FaultRepeat;
    using testing::HostFault;
    const std::vector<testing::FaultMode> modes = {
        {HostFault::crash},
        {HostFault::crash, FaultRepeat::once, testing::NewFiles::hidden},
        {HostFault::io_error, FaultRepeat::once},
        {HostFault::disk_full, FaultRepeat::from_then_on},
        {HostFault::short_write, FaultRepeat::once},
    };
    for (const testing::FaultMode& mode : modes) {
        int points = 0;
        for (int nth = 1;; ++nth) {
            TestMachine t;
            if (mode.new_files == testing::NewFiles::hidden)
                t.host.refuse_unnamed_files();
            set_up_drive(t);
            const Tree before = tree_of(t.host_path('C'));
            const auto counted = [&t, &mode] {
                return mode.counted_call() ? t.host.calls(*mode.counted_call()) : t.host.total_calls();
            };
            const int calls_before = counted();
            t.host.fail(mode.counted_call(), nth, mode.fault, mode.repeat);
            recorded_run(t, installation);
            const int made = counted() - calls_before;
            if (!t.host.crashed() && made < nth)
                break;
            ++points;
            SCOPED_TRACE(mode.name() + " at host call " + std::to_string(nth));
            const CommandOutput output = undo_on_a_sound_host(t);
            EXPECT_EQ(output.status, 0) << output.out << output.err;
            // The undo's first change swept away what a crash left hidden.
            EXPECT_TREE(tree_of(t.host_path('C')), before);
        }
        EXPECT_GT(points, 0) << mode.name();
        std::printf("a run that fails, %s: %d fault points\n", mode.name().c_str(), points);
    }
}

// The drive and the records after the installation, made once: each run
// of the sweep starts from a copy of them.
struct RecordedInstallation {
    RecordedInstallation()
    {
        set_up_drive(machine);
        before = tree_of(machine.host_path('C'));
        recorded_run(machine, installation);
        after = tree_of(machine.host_path('C'));
    }
    TestMachine machine;
    Tree before;
    Tree after;
};

const RecordedInstallation& recorded_installation()
{
    static const RecordedInstallation made;
    return made;
}

void prepare_recorded_installation(TestSession& t)
{
    const TestMachine& made = recorded_installation().machine;
    const auto options = fs::copy_options::recursive | fs::copy_options::overwrite_existing;
    fs::copy(made.host_path('C'), t.host_path('C'), options);
    fs::copy(made.temp_root + "/state", t.temp_root + "/state", options);
}

TEST(UndoFaults, EveryPathIsOldOrNewAndAnotherUndoFinishesTheJob)
{
    const Tree& before = recorded_installation().before;
    const Tree& after = recorded_installation().after;
    CommandOutput output;
    // The undo's own Dos, its drive mounted before the sweep counts: it ends
    // with the operation and lets go of the drive, as a process does.
    platform::Screen screen;
    std::optional<platform::Dos> dos;
    const testing::FaultScenario scenario{
        .prepare = [&](TestSession& t) {
            output = {};
            prepare_recorded_installation(t);
            dos.emplace(screen, t.host);
            EXPECT_EQ(dos->mount('C', t.host_path('C'), platform::DriveKind::fixed), DosError::none);
        },
        .operation =
            [&](TestSession& t) {
                output = frontend::undo_last_run(*dos, t.host, place_of(t), drives_of());
                dos.reset();
            },
        .check =
            [&](TestSession& t, const testing::FaultPoint& point) {
                const Tree now = tree_of(t.host_path('C'));
                // Each entry is as it was before the run or as the run left it.
                for (const auto& [name, bytes] : now) {
                    if (name.starts_with(".") || name.find("/.") != std::string::npos)
                        continue;  // hidden files: the sweep checks them
                    const auto old = before.find(name);
                    const auto left = after.find(name);
                    EXPECT_TRUE((old != before.end() && old->second == bytes) ||
                                (left != after.end() && left->second == bytes))
                        << name << " is neither old nor new";
                }
                if (!point.crashed) {
                    // Success is claimed only for a drive given back in full.
                    if (output.status == 0)
                        EXPECT_TREE(now, before);
                    else
                        EXPECT_EQ(output.status, frontend::exit_undo_failed) << output.out << output.err;
                }
                const CommandOutput again = undo_on_a_sound_host(t);
                EXPECT_EQ(again.status, 0) << again.out << again.err;
                EXPECT_TREE(tree_of(t.host_path('C')), before);
                EXPECT_EQ(undo_on_a_sound_host(t).out, "nothing left to undo on these drives\n");
            },
    };
    testing::expect_every_call_covered(scenario, "undo of an installation");
}

}  // namespace
}  // namespace zuz
