// Undoing a run from its record: a run of the changes an installation
// makes (directories, a new driver, start-up files replaced through a
// temporary, the settings file written twice, a file deleted), then --undo
// on the same drives. The drive must come back byte for byte; a file
// changed since the run is kept and named; a run cut short at any host call,
// crash included, is undone to the state before it; and undo itself is
// swept over every host call with every fault, after which an undo on a
// sound disk finishes the job.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/record/record_folder.h"
#include "platform/undo/undo.h"
#include "shell/program.h"
#include "support/fault_sweep.h"
#include "support/test_session.h"

namespace zuz {
namespace {

namespace fs = std::filesystem;
using platform::undo::CommandOutput;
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
    record.finish();
}

// An undo on the machine's drive C:, through `host`, as one run of --undo.
CommandOutput undo_through(platform::HostFileSystem& host, const TestMachine& t)
{
    platform::Screen screen;
    platform::Dos dos(screen, host);
    EXPECT_EQ(dos.mount('C', t.host_path('C'), platform::DriveKind::fixed), DosError::none);
    return platform::undo::undo_last_run(dos, host, place_of(t), drives_of());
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

struct stat status_of(const std::string& path)
{
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    return status;
}

// The names in the machine's records' folder that end with `suffix`.
std::vector<std::string> record_folder_names(const TestMachine& t, std::string_view suffix)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(t.temp_root + "/state"))
        if (entry.path().filename().string().ends_with(suffix))
            names.push_back(entry.path().filename().string());
    return names;
}

// An old file the record kept as it stood goes back as that very file, by
// its other name, with the permissions of the file it replaces; the
// record lets go of it and marks it given back. Where others could write
// to the record's file through the drive's name, the bytes are copied
// and the record keeps its file.
TEST(Undo, PutsAnOldFileKeptAsItStoodBackAsItselfWhereNobodyElseCanWriteIt)
{
    struct Case {
        const char* name;
        mode_t before_run;
        std::optional<mode_t> after_run;  // the user's chmod of the run's file
        bool as_itself;
    };
    for (const Case& c : {Case{"private to its group", 0640, std::nullopt, true},
                          Case{"made writable by all since the run", 0644, 0666, false}}) {
        SCOPED_TRACE(c.name);
        TestMachine t;
        t.write_host_file('C', "RADOVIVI.SET", "old settings\r\n");
        const std::string file = t.host_path('C') + "/RADOVIVI.SET";
        ASSERT_EQ(chmod(file.c_str(), c.before_run), 0);
        const struct stat old = status_of(file);
        const Tree before = tree_of(t.host_path('C'));
        recorded_run(t, [](platform::Dos& dos) { write_file(dos, "C:\\RADOVIVI.SET", "new settings\r\n"); });
        ASSERT_EQ(record_folder_names(t, ".old").size(), 1u) << "the record did not keep the old file as it stood";
        if (c.after_run) {
            ASSERT_EQ(chmod(file.c_str(), *c.after_run), 0);
        }

        const CommandOutput output = undo(t);
        EXPECT_EQ(output.status, 0) << output.err;
        EXPECT_EQ(output.out, "restored C:\\RADOVIVI.SET\n");
        EXPECT_TREE(tree_of(t.host_path('C')), before);
        const struct stat now = status_of(file);
        EXPECT_EQ(now.st_mode & 07777, c.after_run.value_or(c.before_run));
        EXPECT_EQ(now.st_nlink, 1u);
        EXPECT_EQ(now.st_mtim.tv_sec, old.st_mtim.tv_sec);
        EXPECT_EQ(now.st_mtim.tv_nsec, old.st_mtim.tv_nsec);
        EXPECT_EQ(now.st_ino == old.st_ino, c.as_itself);
        EXPECT_EQ(record_folder_names(t, ".old").size(), c.as_itself ? 0u : 1u);
        EXPECT_EQ(record_folder_names(t, ".back").size(), c.as_itself ? 1u : 0u);
        EXPECT_EQ(undo(t).out, "nothing left to undo on these drives\n");
    }
}

// A file given back is the user's alone: written to in place while the
// rest of its run stays recorded, it is a file changed since the run, and
// the record is still whole for the undo that removes the rest.
TEST(Undo, AFileGivenBackAndWrittenToSinceLeavesItsRecordWhole)
{
    TestMachine t;
    set_up_drive(t);
    const std::string config = t.host_path('C') + "/CONFIG.SYS";
    const ino_t old_inode = status_of(config).st_ino;
    const Tree before = tree_of(t.host_path('C'));
    recorded_run(t, [](platform::Dos& dos) {
        dos.make_directory("C:\\CP10\\ZUZ");
        write_file(dos, "C:\\CP10\\ZUZ\\ZOZUZE.SYS", "driver");
        write_file(dos, "C:\\CONFIG.SYS", "FILES=20\r\nBUFFERS=30\r\nDEVICE=C:\\CP10\\ZUZ\\ZOZUZE.SYS\r\n");
        write_file(dos, "C:\\AUTOEXEC.BAT", "@ECHO OFF\r\nPATH C:\\DOS;C:\\CP10\\ZUZ\r\n");
    });
    // The user changed the run's own line of AUTOEXEC.BAT: the run's folder stays.
    t.write_host_file('C', "AUTOEXEC.BAT", "@ECHO OFF\r\nPATH C:\\DOS;C:\\CP10\\ZUZ;C:\\MINE\r\n");
    const CommandOutput first = undo(t);
    EXPECT_EQ(first.status, platform::undo::exit_undo_left_changed) << first.err;
    EXPECT_NE(first.out.find("restored C:\\CONFIG.SYS\n"), std::string::npos) << first.out;
    EXPECT_EQ(status_of(config).st_ino, old_inode);
    EXPECT_EQ(t.read_host_file('C', "CONFIG.SYS"), before.at("CONFIG.SYS"));

    // Written to in place, as a DOS program on the drive writes.
    t.write_host_file('C', "CONFIG.SYS", "FILES=40\r\n");
    t.write_host_file('C', "AUTOEXEC.BAT", before.at("AUTOEXEC.BAT"));
    const CommandOutput second = undo(t);
    EXPECT_EQ(second.status, platform::undo::exit_undo_left_changed) << second.err;
    EXPECT_EQ(second.err, "");
    EXPECT_EQ(second.out,
              "kept C:\\CONFIG.SYS: changed since the run\n"
              "removed C:\\CP10\\ZUZ\\ZOZUZE.SYS\n"
              "removed C:\\CP10\\ZUZ\n");
    Tree expected = before;
    expected["CONFIG.SYS"] = "FILES=40\r\n";
    expected["AUTOEXEC.ZU0"] = before.at("AUTOEXEC.BAT");
    EXPECT_TREE(tree_of(t.host_path('C')), expected);
    EXPECT_EQ(undo(t).out, "nothing left to undo on these drives\n");
}

// An undo cut short after it gave an old file back, before the record let
// go of its name of it: the name goes at the next undo, whatever the user
// wrote to the file since through the other.
TEST(Undo, FinishesAGiveBackCutShort)
{
    TestMachine t;
    t.write_host_file('C', "RADOVIVI.SET", "old settings\r\n");
    ASSERT_EQ(chmod((t.host_path('C') + "/RADOVIVI.SET").c_str(), 0644), 0);
    recorded_run(t, [](platform::Dos& dos) { write_file(dos, "C:\\RADOVIVI.SET", "new settings\r\n"); });
    const std::vector<std::string> kept = record_folder_names(t, ".old");
    ASSERT_EQ(kept.size(), 1u);
    const std::string state = t.temp_root + "/state/";
    // What the cut-short undo did: the file in place, then its marker.
    ASSERT_EQ(link((state + kept[0]).c_str(), (t.host_path('C') + "/RADOVIVI.NEW").c_str()), 0);
    ASSERT_EQ(rename((t.host_path('C') + "/RADOVIVI.NEW").c_str(), (t.host_path('C') + "/RADOVIVI.SET").c_str()), 0);
    std::ofstream(state + kept[0].substr(0, kept[0].size() - 4) + ".back");
    t.write_host_file('C', "RADOVIVI.SET", "the user's own since\r\n");

    const CommandOutput output = undo(t);
    EXPECT_EQ(output.status, platform::undo::exit_undo_left_changed) << output.err;
    EXPECT_EQ(output.out, "kept C:\\RADOVIVI.SET: changed since the run\n");
    EXPECT_EQ(output.err, "");
    EXPECT_EQ(t.read_host_file('C', "RADOVIVI.SET"), "the user's own since\r\n");
    EXPECT_EQ(status_of(t.host_path('C') + "/RADOVIVI.SET").st_nlink, 1u);
    EXPECT_TRUE(record_folder_names(t, ".old").empty());
    EXPECT_EQ(undo(t).out, "nothing left to undo on these drives\n");
}

TEST(Undo, GivesAFileTheRunDeletedItsNameAndTimeBack)
{
    TestMachine t;
    t.write_host_file('C', "old.txt", "an old note\r\n");
    const std::string host_file = t.host_path('C') + "/old.txt";
    const timespec times[2] = {{0, UTIME_OMIT}, {981173106, 123456789}};
    ASSERT_EQ(utimensat(AT_FDCWD, host_file.c_str(), times, 0), 0);
    const Tree before = tree_of(t.host_path('C'));
    recorded_run(t, [](platform::Dos& dos) { dos.remove_file("C:\\OLD.TXT"); });
    ASSERT_FALSE(fs::exists(host_file));

    EXPECT_EQ(undo(t).out, "restored C:\\OLD.TXT\n");
    EXPECT_TREE(tree_of(t.host_path('C')), before);
    struct stat status {};
    ASSERT_EQ(stat(host_file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mtim.tv_sec, 981173106);
    EXPECT_EQ(status.st_mtim.tv_nsec, 123456789);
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
    EXPECT_EQ(output.status, platform::undo::exit_undo_left_changed);
    EXPECT_EQ(output.out,
              "removed C:\\RADOVIVI.SET\n"
              "removed C:\\CP10\\ZUZ\\CGI.CFG\n"
              "restored C:\\OLD.TXT\n"
              "removed C:\\AUTOEXEC.OLD\n"
              "kept C:\\CONFIG.SYS: changed since the run; its bytes from before the run are in C:\\CONFIG.ZU0\n"
              "removed C:\\CP10\\ZUZ\\ZOZUZE.SYS\n"
              "kept C:\\CP10\\ZUZ: it holds files the run did not make\n");
    Tree expected = before;
    expected["CONFIG.SYS"] = "FILES=40\r\n";
    expected["CONFIG.ZU0"] = before.at("CONFIG.SYS");
    expected["CP10/ZUZ/"] = "";
    expected["CP10/ZUZ/MINE.TXT"] = "my own\r\n";
    EXPECT_TREE(tree_of(t.host_path('C')), expected);
    // The run is undone as far as it is the run's: nothing is left of it.
    EXPECT_EQ(undo(t).out, "nothing left to undo on these drives\n");
    EXPECT_TREE(tree_of(t.host_path('C')), expected);
}

TEST(Undo, KeepsWhatAKeptStartUpFileNamesUntilTheFileNoLongerDoes)
{
    TestMachine t;
    set_up_drive(t);
    const Tree before = tree_of(t.host_path('C'));
    recorded_run(t, installation);
    // The user changed the run's own line: it cannot be taken out.
    t.write_host_file('C', "CONFIG.SYS", "FILES=20\r\nBUFFERS=30\r\nDEVICE=C:\\CP10\\ZUZ\\ZOZUZE.SYS /Q\r\n");
    const std::string kept_lines =
        "removed C:\\RADOVIVI.SET\n"
        "kept C:\\CP10\\ZUZ\\CGI.CFG: C:\\CONFIG.SYS still names it\n"
        "restored C:\\OLD.TXT\n"
        "removed C:\\AUTOEXEC.OLD\n"
        "kept C:\\CONFIG.SYS: changed since the run; its bytes from before the run are in C:\\CONFIG.ZU0\n"
        "kept C:\\CP10\\ZUZ\\ZOZUZE.SYS: C:\\CONFIG.SYS still names it\n"
        "kept C:\\CP10\\ZUZ: C:\\CONFIG.SYS still names it\n";
    const std::string stays =
        "the run stays recorded: once C:\\CONFIG.SYS no longer names what it made, --undo again removes the rest\n";
    const CommandOutput first = undo(t);
    EXPECT_EQ(first.status, platform::undo::exit_undo_left_changed);
    EXPECT_EQ(first.out, kept_lines);
    EXPECT_EQ(first.err, stays);
    EXPECT_EQ(t.read_host_file('C', "CONFIG.ZU0"), before.at("CONFIG.SYS"));

    // Again: the same, and the old bytes are not written a second time.
    const Tree kept = tree_of(t.host_path('C'));
    const CommandOutput second = undo(t);
    EXPECT_EQ(second.status, platform::undo::exit_undo_left_changed);
    EXPECT_EQ(second.out,
              "kept C:\\CP10\\ZUZ\\CGI.CFG: C:\\CONFIG.SYS still names it\n"
              "kept C:\\CONFIG.SYS: changed since the run; its bytes from before the run are in C:\\CONFIG.ZU0\n"
              "kept C:\\CP10\\ZUZ\\ZOZUZE.SYS: C:\\CONFIG.SYS still names it\n"
              "kept C:\\CP10\\ZUZ: C:\\CONFIG.SYS still names it\n");
    EXPECT_TREE(tree_of(t.host_path('C')), kept);

    // The user puts the old file back: the rest of the run goes.
    t.write_host_file('C', "CONFIG.SYS", before.at("CONFIG.SYS"));
    const CommandOutput third = undo(t);
    EXPECT_EQ(third.status, 0);
    EXPECT_EQ(third.out,
              "removed C:\\CP10\\ZUZ\\CGI.CFG\n"
              "removed C:\\CP10\\ZUZ\\ZOZUZE.SYS\n"
              "removed C:\\CP10\\ZUZ\n");
    Tree expected = before;
    expected["CONFIG.ZU0"] = before.at("CONFIG.SYS");
    EXPECT_TREE(tree_of(t.host_path('C')), expected);
    EXPECT_EQ(undo(t).out, "nothing left to undo on these drives\n");
}

TEST(Undo, WritesAKeptFilesOldBytesUnderTheFirstFreeNameBesideIt)
{
    TestMachine t;
    set_up_drive(t);
    recorded_run(t, installation);
    t.write_host_file('C', "CONFIG.SYS", "FILES=40\r\n");
    t.write_host_file('C', "CONFIG.ZU0", "the user's own\r\n");
    EXPECT_NE(undo(t).out.find("its bytes from before the run are in C:\\CONFIG.ZU1\n"), std::string::npos);
    EXPECT_EQ(t.read_host_file('C', "CONFIG.ZU0"), "the user's own\r\n");
    EXPECT_EQ(t.read_host_file('C', "CONFIG.ZU1"), "FILES=20\r\nBUFFERS=30\r\n");

    // With every name taken, nothing is overwritten and the run stays.
    TestMachine full;
    set_up_drive(full);
    recorded_run(full, installation);
    full.write_host_file('C', "CONFIG.SYS", "FILES=40\r\n");
    for (const char mark : std::string_view("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"))
        full.write_host_file('C', std::string("CONFIG.ZU") + mark, "taken\r\n");
    const CommandOutput output = undo(full);
    EXPECT_EQ(output.status, platform::undo::exit_undo_failed);
    EXPECT_NE(output.err.find("could not keep the bytes C:\\CONFIG.SYS had before the run: no name C:\\CONFIG.ZU0 to "
                              ".ZUZ is free\n"),
              std::string::npos)
        << output.err;
    EXPECT_EQ(full.read_host_file('C', "CONFIG.ZUZ"), "taken\r\n");
}

TEST(Undo, TellsAFileDeletedSinceTheRunAsDeleted)
{
    TestMachine t;
    set_up_drive(t);
    const Tree before = tree_of(t.host_path('C'));
    recorded_run(t, installation);
    fs::remove(t.host_path('C') + "/CONFIG.SYS");
    const CommandOutput output = undo(t);
    EXPECT_EQ(output.status, platform::undo::exit_undo_left_changed);
    EXPECT_NE(output.out.find("kept C:\\CONFIG.SYS: deleted since the run; its bytes from before the run are in "
                              "C:\\CONFIG.ZU0\n"),
              std::string::npos)
        << output.out;
    Tree expected = before;
    expected.erase("CONFIG.SYS");
    expected["CONFIG.ZU0"] = before.at("CONFIG.SYS");
    EXPECT_TREE(tree_of(t.host_path('C')), expected);

    // With its folder gone too there is nowhere to write them: the record
    // keeps them, and the run is undone as far as it can be.
    TestMachine gone;
    gone.make_host_directory('C', "DOC");
    gone.write_host_file('C', "DOC/A.TXT", "mine\r\n");
    recorded_run(gone, [](platform::Dos& dos) { write_file(dos, "C:\\DOC\\A.TXT", "the run's\r\n"); });
    fs::remove_all(gone.host_path('C') + "/DOC");
    const CommandOutput folder_gone = undo(gone);
    EXPECT_EQ(folder_gone.out, "kept C:\\DOC\\A.TXT: deleted since the run\n");
    EXPECT_EQ(folder_gone.status, platform::undo::exit_undo_left_changed) << folder_gone.err;
    EXPECT_EQ(undo(gone).out, "nothing left to undo on these drives\n");
}

TEST(Undo, NeverRestoresOrRemovesADeviceName)
{
    TestMachine t;
    t.write_host_file('C', "NUL", "");
    t.write_host_file('C', "LPT1.TXT", "");
    t.make_host_directory('C', "CP10");
    const Tree before = tree_of(t.host_path('C'));
    // A record that names devices, as no run of ours writes one.
    {
        std::vector<platform::PlannedChange> changes(4);
        changes[0].path = "C:\\NUL";
        changes[0].before = platform::EntryKind::file;
        changes[0].old_bytes = "old";
        changes[0].after = platform::EntryKind::file;
        changes[0].new_digest = platform::digest_of("");
        changes[1].path = "C:\\LPT1.TXT";
        changes[1].after = platform::EntryKind::file;
        changes[1].new_digest = platform::digest_of("");
        changes[2].path = "C:\\CP10\\COM3";
        changes[2].before = platform::EntryKind::directory;
        changes[3].path = "C:\\aux.x";
        changes[3].after = platform::EntryKind::directory;
        RunRecord record(t.host, place_of(t), RunEntry{1000, drives_of()}, 1);
        ASSERT_TRUE(record.before_changes(changes)) << record.failure();
    }
    const CommandOutput output = undo(t);
    EXPECT_EQ(output.out, "");
    EXPECT_EQ(output.status, 0) << output.err;
    EXPECT_TREE(tree_of(t.host_path('C')), before);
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
    EXPECT_EQ(platform::undo::list_history(t.host, place_of(t), drives_of()).out, "no run is recorded on these drives\n");
    recorded_run(t, installation, 86400);
    recorded_run(t, [](platform::Dos& dos) { write_file(dos, "C:\\RADOVIVI.SET", "third"); }, 90000);
    undo(t);
    const std::string drive = "C: test-drive-c";
    EXPECT_EQ(platform::undo::list_history(t.host, place_of(t), drives_of()).out,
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
// record, or is killed there by a crash of the machine, or loses its power
// there (at each sync, and after the last call, with each prefix and some
// subsets of what was not synced): the record holds everything that may
// have reached the drive, and an undo gives the drive back as it was before
// the run.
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
        {HostFault::power_cut},
        {HostFault::power_cut, FaultRepeat::once, testing::NewFiles::hidden},
    };
    for (const testing::FaultMode& mode : modes) {
        int points = 0;
        int runs = 0;
        for (int nth = 1;; ++nth) {
            bool done = false;
            int outcomes = 1;
            for (int outcome = 0; outcome < outcomes; ++outcome) {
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
                t.host.power_cut_outcome(outcome);
                recorded_run(t, installation);
                const bool reached = t.host.crashed() || counted() - calls_before >= nth;
                // A power cut that the run did not reach comes after it.
                t.host.cut_power_now();
                done = !reached;
                if (!t.host.crashed() && !reached)
                    break;
                if (outcome == 0 && t.host.held_at_cut() > 0)
                    outcomes = t.host.held_at_cut() + 1 + testing::power_cut_subsets;
                ++runs;
                SCOPED_TRACE(mode.name() + " at host call " + std::to_string(nth) + ", outcome " +
                             std::to_string(outcome));
                const CommandOutput output = undo_on_a_sound_host(t);
                EXPECT_EQ(output.status, 0) << output.out << output.err;
                // The undo's first change swept away what a crash left hidden.
                // A power cut may have taken every change but a hidden file
                // made for one, so that the undo changes nothing: the next
                // run's first change takes it.
                Tree now = tree_of(t.host_path('C'));
                if (mode.fault == HostFault::power_cut) {
                    std::erase_if(now, [](const auto& entry) { return entry.first.starts_with('.'); });
                    EXPECT_EQ(testing::hidden_after_next_run(t, {'C'}), std::vector<std::string>{});
                }
                EXPECT_TREE(now, before);
            }
            if (done)
                break;
            ++points;
        }
        EXPECT_GT(points, 0) << mode.name();
        std::printf("a run that fails, %s: %d fault points, %d runs\n", mode.name().c_str(), points, runs);
    }
}

// The names of the records in the machine's records' folder, oldest first.
std::vector<std::string> record_files(const TestMachine& t)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(t.temp_root + "/state"))
        if (entry.path().extension() == ".rec")
            names.push_back(entry.path().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void put_file_bytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Two runs on the drive, each writing the settings file; the drive as the
// first left it.
Tree two_runs(TestMachine& t)
{
    set_up_drive(t);
    recorded_run(t, [](platform::Dos& dos) { write_file(dos, "C:\\RADOVIVI.SET", "one"); }, 1000);
    Tree after_first = tree_of(t.host_path('C'));
    recorded_run(t, [](platform::Dos& dos) { write_file(dos, "C:\\RADOVIVI.SET", "two"); }, 2000);
    return after_first;
}

// Two runs on the drive, the newer one's record then made unusable: undo
// must stop before changing anything and name the record and why, never
// undo the older run instead; --history tells the same.
TEST(Undo, ARecordThatCannotBeUsedStopsTheUndoAndIsNamed)
{
    struct Case {
        std::string name;
        std::function<void(const std::string& record, const std::string& older)> spoil;
        std::string reason;
        bool history_lists = false;  // else --history refuses as --undo does
    };
    // A byte `at` bytes after the first `in` of the record flipped.
    const auto flip = [](std::string_view in, std::size_t at) {
        return [in, at](const std::string& record, const std::string&) {
            std::string bytes = file_bytes(record);
            const std::size_t place = bytes.find(in) + at;
            bytes[place] = static_cast<char>(bytes[place] ^ 0x04);
            put_file_bytes(record, bytes);
        };
    };
    const auto replace = [](const std::function<void(const std::string&)>& make) {
        return [make](const std::string& record, const std::string&) {
            fs::remove(record);
            make(record);
        };
    };
    const std::vector<Case> cases = {
        {"a damaged header", flip("zuz", 3), "its header is damaged", true},
        {"a damaged run entry", flip("run ", 9), "its run entry is damaged", true},
        {"a damaged change", flip("change ", 20), "change entry 1 is damaged", true},
        {"another version",
         [](const std::string& record, const std::string&) {
             std::string bytes = file_bytes(record);
             bytes.replace(0, 26, "zuz-install undo record 1\n");
             put_file_bytes(record, bytes);
         },
         "it was written by another version of zuz-install (record format 1)", true},
        {"a link to the older record",
         replace([](const std::string& record) {
             fs::create_symlink(fs::path(record).parent_path() / "elsewhere", record);
         }),
         "it is a link"},
        {"a link to a device", replace([](const std::string& record) { fs::create_symlink("/dev/zero", record); }),
         "it is a link"},
        {"a FIFO", replace([](const std::string& record) { ASSERT_EQ(::mkfifo(record.c_str(), 0600), 0); }),
         "it is not a plain file"},
        {"a directory", replace([](const std::string& record) { fs::create_directory(record); }),
         "it is not a plain file"},
        {"an undone mark that is no file",
         [](const std::string& record, const std::string&) {
             fs::create_directory(record.substr(0, record.size() - 4) + ".undone");
         },
         "its undone mark is not a plain file"},
        {"writable by others",
         [](const std::string& record, const std::string&) {
             fs::permissions(record, fs::perms::group_write, fs::perm_options::add);
         },
         "others can write to it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestMachine t;
        two_runs(t);
        const Tree after = tree_of(t.host_path('C'));
        const std::vector<std::string> records = record_files(t);
        ASSERT_EQ(records.size(), 2u);
        c.spoil(records[1], records[0]);

        const CommandOutput output = undo(t);
        EXPECT_EQ(output.status, platform::undo::exit_undo_failed);
        EXPECT_EQ(output.out, "");
        EXPECT_EQ(output.err, "cannot use the undo record " + records[1] + ": " + c.reason +
                                  (c.history_lists ? "; nothing was undone\n" : "\n"));
        EXPECT_TREE(tree_of(t.host_path('C')), after);
        const CommandOutput history = platform::undo::list_history(t.host, place_of(t), drives_of());
        if (c.history_lists) {
            EXPECT_EQ(history.status, 0);
            const std::string word = c.reason.find("another version") != std::string::npos ? "cannot be read: "
                                                                                           : "damaged: ";
            EXPECT_NE(history.out.find(word + c.reason + "\n  record " + records[1] + "\n"),
                      std::string::npos)
                << history.out;
        } else {
            EXPECT_EQ(history.status, platform::undo::exit_undo_failed);
            EXPECT_EQ(history.err, "cannot use the undo record " + records[1] + ": " + c.reason + "\n");
        }
        if (c.history_lists) {
            // The record of a run undone before its damage is passed over.
            std::ofstream(records[1].substr(0, records[1].size() - 4) + ".undone");
            t.write_host_file('C', "RADOVIVI.SET", "one");
            EXPECT_EQ(undo(t).out, "removed C:\\RADOVIVI.SET\n");
        }
    }
}

TEST(Undo, OnlyTheUsersOwnRecordsFolderIsRead)
{
    TestMachine t;
    set_up_drive(t);
    recorded_run(t, [](platform::Dos& dos) { write_file(dos, "C:\\CONFIG.SYS", "DEVICE=X\r\n"); });
    const Tree after = tree_of(t.host_path('C'));
    const std::string folder = t.temp_root + "/state";
    fs::permissions(folder, fs::perms::all);
    CommandOutput output = undo(t);
    EXPECT_EQ(output.status, platform::undo::exit_undo_failed);
    EXPECT_EQ(output.err, "cannot use the undo records in " + folder + ": others can write to the folder\n");
    EXPECT_EQ(platform::undo::list_history(t.host, place_of(t), drives_of()).err, output.err);
    EXPECT_TREE(tree_of(t.host_path('C')), after);

    fs::permissions(folder, fs::perms::owner_all);
    RecordPlace someone_else = place_of(t);
    someone_else.user = ::geteuid() + 1;
    platform::Screen screen;
    platform::Dos dos(screen, t.host);
    ASSERT_EQ(dos.mount('C', t.host_path('C'), platform::DriveKind::fixed), DosError::none);
    output = platform::undo::undo_last_run(dos, t.host, someone_else, drives_of());
    EXPECT_EQ(output.status, platform::undo::exit_undo_failed);
    EXPECT_EQ(output.err, "cannot use the undo records in " + folder + ": the folder belongs to another user\n");
    EXPECT_TREE(tree_of(t.host_path('C')), after);

    // A record another user put there, were the folder open to them.
    if (::geteuid() == 0) {
        const std::string record = record_files(t).front();
        ASSERT_EQ(::chown(record.c_str(), 65534, 65534), 0);
        output = undo(t);
        EXPECT_EQ(output.err, "cannot use the undo record " + record + ": it belongs to another user\n");
        EXPECT_TREE(tree_of(t.host_path('C')), after);
    }
}

TEST(Undo, RunsAreTakenByTheTimeTheirRecordsHold)
{
    TestMachine t;
    const Tree after_first = two_runs(t);
    // The records' contents swapped: the older name holds the newer run.
    const std::vector<std::string> records = record_files(t);
    const std::string first = file_bytes(records[0]);
    put_file_bytes(records[0], file_bytes(records[1]));
    put_file_bytes(records[1], first);
    EXPECT_EQ(undo(t).out, "restored C:\\RADOVIVI.SET\n");
    EXPECT_TREE(tree_of(t.host_path('C')), after_first);
}

TEST(Undo, ARunWhoseRecordWasPrunedIsToldSo)
{
    TestMachine t;
    const Tree after_first = two_runs(t);
    // Runs on drives that are gone from the host since, more than are kept.
    for (int run = 0; run < static_cast<int>(platform::record::kept_records) + 2; ++run)
        recorded_run(t, [](platform::Dos& dos) { write_file(dos, "C:\\X.TXT", "x"); }, 3000 + run,
                     {{'C', t.temp_root + "/gone-" + std::to_string(run)}});
    fs::remove(t.host_path('C', "X.TXT"));

    // The last run on these drives is kept; the one before it was pruned.
    EXPECT_EQ(undo(t).out, "restored C:\\RADOVIVI.SET\n");
    EXPECT_TREE(tree_of(t.host_path('C')), after_first);
    const CommandOutput output = undo(t);
    EXPECT_EQ(output.status, platform::undo::exit_undo_failed);
    EXPECT_EQ(output.err, "the run of 1970-01-01 00:16:40 UTC on these drives cannot be undone: its record was "
                          "pruned to make room for newer ones\n");
    EXPECT_TREE(tree_of(t.host_path('C')), after_first);
    EXPECT_EQ(platform::undo::list_history(t.host, place_of(t), drives_of()).out,
              "1970-01-01 00:16:40 UTC  C: test-drive-c  not undone, its record pruned\n"
              "1970-01-01 00:33:20 UTC  C: test-drive-c  undone\n"
              "  changed C:\\RADOVIVI.SET\n");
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
                output = platform::undo::undo_last_run(*dos, t.host, place_of(t), drives_of());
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
                        EXPECT_EQ(output.status, platform::undo::exit_undo_failed) << output.out << output.err;
                }
                const CommandOutput again = undo_on_a_sound_host(t);
                EXPECT_EQ(again.status, 0) << again.out << again.err;
                EXPECT_TREE(tree_of(t.host_path('C')), before);
                EXPECT_EQ(undo_on_a_sound_host(t).out, "nothing left to undo on these drives\n");
            },
    };
    testing::expect_every_call_covered(scenario, "undo of an installation");
}

// A real run: the installer's whole typical installation, first key to
// exit, with its record as the launcher keeps it; made once.
struct RealRun {
    RealRun()
    {
        TestSession& t = session;
        testing::set_up_typical_machine(t);
        before = tree_of(t.host_path('C'));
        RunRecord record(t.host, place_of(t), RunEntry{1000, drives_of()}, 1);
        t.machine.dos.set_journal(&record);
        t.console.type(testing::typical_road_keys);
        run_installer(t.session);
        t.machine.dos.end_run();
        record.finish();
        t.machine.dos.set_journal(nullptr);
        after = tree_of(t.host_path('C'));
    }
    TestSession session;
    Tree before;
    Tree after;
};

// Every byte of a real run's record flipped in turn: the undo gives the
// whole run back, or changes nothing and fails; it never claims a run
// undone that it undid in part, nor undoes a part and stops.
TEST(UndoFaults, AnyFlippedByteOfARealRunsRecordUndoesTheWholeRunOrNothing)
{
    const RealRun made;
    ASSERT_NE(made.after, made.before);
    ASSERT_TRUE(made.after.contains("CONFIG.SYS") && made.after.at("CONFIG.SYS") != made.before.at("CONFIG.SYS"))
        << "the run did not get as far as the start-up files";
    const std::vector<std::string> records = record_files(made.session);
    ASSERT_EQ(records.size(), 1u);
    const std::string bytes = file_bytes(records.front());
    int undone = 0;
    int refused = 0;
    TestMachine t;
    const std::string state = t.temp_root + "/state";
    const std::string name = state + "/" + fs::path(records.front()).filename().string();
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        SCOPED_TRACE("byte " + std::to_string(at));
        fs::remove_all(t.host_path('C'));
        fs::copy(made.session.host_path('C'), t.host_path('C'), fs::copy_options::recursive);
        fs::remove_all(state);
        fs::create_directory(state);
        fs::permissions(state, fs::perms::owner_all);
        std::string flipped = bytes;
        flipped[at] = static_cast<char>(flipped[at] ^ 0x10);
        put_file_bytes(name, flipped);
        fs::permissions(name, fs::perms::owner_read | fs::perms::owner_write);
        // The old files the record keeps beside it, as the run left them.
        for (const auto& kept : fs::directory_iterator(fs::path(records.front()).parent_path()))
            if (kept.path().extension() == ".old")
                fs::copy_file(kept.path(), state + "/" + kept.path().filename().string());

        const CommandOutput output = undo(t);
        if (output.status == 0) {
            ++undone;
            EXPECT_TREE(tree_of(t.host_path('C')), made.before);
        } else {
            ++refused;
            EXPECT_EQ(output.status, platform::undo::exit_undo_failed) << output.out << output.err;
            EXPECT_EQ(output.out, "");
            EXPECT_TRUE(output.err.starts_with("cannot use the undo record " + name + ": ")) << output.err;
            EXPECT_TREE(tree_of(t.host_path('C')), made.after);
        }
    }
    EXPECT_GT(undone, 0) << "no flip of the end mark was seen";
    std::printf("a flipped byte of %zu: %d undone in full, %d refused\n", bytes.size(), undone, refused);
}

}  // namespace
}  // namespace zuz
