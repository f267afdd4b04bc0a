// The undo record on the host: its format survives any cut (a crash in the
// middle of an append) and any damage by ending where the whole entries
// end; its folder and files are private; and old records are pruned.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/record/record_folder.h"
#include "platform/record/record_format.h"
#include "support/test_machine.h"

namespace zuz::platform::record {
namespace {

namespace fs = std::filesystem;
using testing::TestMachine;

PlannedChange change(std::string path, EntryKind before, std::optional<std::string> old_bytes, EntryKind after)
{
    PlannedChange c;
    c.path = std::move(path);
    c.before = before;
    c.old_bytes = std::move(old_bytes);
    c.after = after;
    // A digest is set only where a file is left behind. It is taken from the path, since the tests
    // need just a value that differs between changes and can be compared after reading.
    if (after == EntryKind::file)
        c.new_digest = digest_of(c.path);
    return c;
}

const RunEntry run{1766649552, {{'A', "/tmp/a:b\nc"}, {'C', "/srv/dos/c.img@1", "2049:131074:1048576"}}};
// A start-up file's change keeps the bytes it leaves (the digest of the
// file it leaves is theirs); a file's, its time.
PlannedChange with_new_bytes_and_time(PlannedChange c, std::string new_bytes, timespec old_time)
{
    if (c.after == EntryKind::file)
        c.new_digest = digest_of(new_bytes);
    c.new_bytes = std::move(new_bytes);
    c.old_time = old_time;
    c.old_name = c.path.substr(3) == "OLD.TXT" ? "old.txt" : c.path.substr(3);
    return c;
}

const std::vector<PlannedChange> changes = {
    change("C:\\CP10", EntryKind::none, std::nullopt, EntryKind::directory),
    with_new_bytes_and_time(
        change("C:\\CONFIG.SYS", EntryKind::file, std::string("12:\n\0old\r\nchange 9 x\n", 21), EntryKind::file),
        std::string("new\0:\n1:x", 9), {981173106, 789000000}),
    with_new_bytes_and_time(change("C:\\OLD.TXT", EntryKind::file, std::string(), EntryKind::none), "", {0, 0}),
};

void expect_same_time(const std::optional<timespec>& read, const std::optional<timespec>& written)
{
    ASSERT_EQ(read.has_value(), written.has_value());
    if (read) {
        EXPECT_EQ(read->tv_sec, written->tv_sec);
        EXPECT_EQ(read->tv_nsec, written->tv_nsec);
    }
}

void expect_same(const std::vector<PlannedChange>& read, std::size_t count)
{
    ASSERT_EQ(read.size(), count);
    for (std::size_t i = 0; i < count; ++i) {
        EXPECT_EQ(read[i].path, changes[i].path);
        EXPECT_EQ(read[i].before, changes[i].before);
        EXPECT_EQ(read[i].old_bytes, changes[i].old_bytes);
        EXPECT_EQ(read[i].after, changes[i].after);
        EXPECT_EQ(read[i].new_digest, changes[i].new_digest);
        EXPECT_EQ(read[i].new_bytes, changes[i].new_bytes);
        expect_same_time(read[i].old_time, changes[i].old_time);
        EXPECT_EQ(read[i].old_name, changes[i].old_name);
    }
}

std::string unfinished_record()
{
    std::string text = std::string(record_header) + encode_run(run);
    for (const PlannedChange& c : changes)
        append_change(text, c);
    return text;
}

std::string finished_record()
{
    const std::string text = unfinished_record();
    return text + end_mark_of(text);
}

using State = DecodedRecord::State;

TEST(RecordFormat, ACutAnywhereKeepsTheWholeEntriesBeforeIt)
{
    // A finished record cut anywhere reads as a run that did not end: the
    // cut is a torn last entry, never damage.
    const std::string text = finished_record();
    const std::size_t run_end = record_header.size() + encode_run(run).size();
    std::vector<std::size_t> ends;
    std::string sofar = std::string(record_header) + encode_run(run);
    for (const PlannedChange& c : changes) {
        append_change(sofar, c);
        ends.push_back(sofar.size());
    }
    const DecodedRecord whole = decode_record(text);
    ASSERT_EQ(whole.state, State::sound) << whole.reason;
    EXPECT_TRUE(whole.record.finished);
    EXPECT_EQ(whole.record.run.time, run.time);
    EXPECT_EQ(whole.record.run.drives, run.drives);
    expect_same(whole.record.changes, changes.size());

    for (std::size_t cut = 0; cut < text.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        const DecodedRecord read = decode_record(std::string_view(text).substr(0, cut));
        if (cut < run_end) {
            EXPECT_EQ(read.state, State::empty) << read.reason;
            continue;
        }
        ASSERT_EQ(read.state, State::sound) << read.reason;
        EXPECT_FALSE(read.record.finished);
        std::size_t whole_entries = 0;
        while (whole_entries < ends.size() && ends[whole_entries] <= cut)
            ++whole_entries;
        expect_same(read.record.changes, whole_entries);
    }
}

TEST(RecordFormat, AnyFlippedByteOfAFinishedRecordIsDamageOrLeavesEveryChange)
{
    // Only the end mark itself may be damaged and the record still read
    // (as a run that did not end, every change whole): any other byte
    // makes it damaged.
    const std::string text = finished_record();
    const std::size_t mark = unfinished_record().size();
    for (std::size_t at = 0; at < text.size(); ++at)
        for (const unsigned char bit : {0x01, 0x20, 0x80}) {
            SCOPED_TRACE("byte " + std::to_string(at) + " ^ " + std::to_string(bit));
            std::string damaged = text;
            damaged[at] = static_cast<char>(damaged[at] ^ bit);
            const DecodedRecord read = decode_record(damaged);
            if (at >= mark && read.state == State::sound) {
                EXPECT_FALSE(read.record.finished);
                expect_same(read.record.changes, changes.size());
            } else {
                EXPECT_TRUE(read.state == State::damaged || read.state == State::other_version) << at;
                EXPECT_FALSE(read.reason.empty());
            }
        }
}

TEST(RecordFormat, ADamagedEntryOfARunThatDidNotEndIsToldUnlessItIsTheLast)
{
    const std::string text = unfinished_record();
    const std::size_t second = text.find("change", text.find("change") + 1);
    std::string last_entry;
    append_change(last_entry, changes.back());
    const std::size_t third = text.size() - last_entry.size();
    struct Case {
        std::size_t at;
        State state;
        std::string reason;
        std::size_t changes;
    };
    const Case cases[] = {
        {2, State::damaged, "its header is damaged", 0},
        {record_header.size() + 8, State::damaged, "its run entry is damaged", 0},
        {second + 2, State::damaged, "change entry 2 is damaged", 0},
        {second + 9, State::damaged, "change entry 2 is damaged", 0},
        {text.find("old", second), State::damaged, "change entry 2 is damaged", 0},
        // The last entry may be one a crash tore: the run stopped before it.
        {third + 9, State::sound, "", 2},
        {text.size() - 2, State::sound, "", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("byte " + std::to_string(c.at));
        std::string damaged = text;
        damaged[c.at] ^= 0x01;
        const DecodedRecord read = decode_record(damaged);
        EXPECT_EQ(read.state, c.state);
        EXPECT_EQ(read.reason, c.reason);
        if (c.state == State::sound)
            expect_same(read.record.changes, c.changes);
    }
    // Bytes that never reached the disk, at the end of a run that did not end.
    const DecodedRecord zeros = decode_record(text + std::string(300, '\0'));
    EXPECT_EQ(zeros.state, State::sound);
    expect_same(zeros.record.changes, changes.size());
    // A record of another version of the format is told as such.
    const DecodedRecord other = decode_record("zuz-install undo record 1\n" + text.substr(record_header.size()));
    EXPECT_EQ(other.state, State::other_version);
    EXPECT_EQ(other.reason, "it was written by another version of zuz-install (record format 1)");
    // Its run is told where its run entry is whole: an undo on other drives
    // need not stop at it.
    EXPECT_TRUE(other.run_known);
    EXPECT_EQ(other.record.run.drives, run.drives);
    EXPECT_FALSE(decode_record("zuz-install undo record 1\nrun 5\nxx\n").run_known);
}

TEST(RecordFormat, TheNoteOfPrunedRunsIsReadInBothItsVersions)
{
    const RunEntry pruned{1766649000, {{'C', "/srv/dos/c"}}};
    const std::string run_text = encode_run(pruned);
    const std::vector<RunEntry> read = decode_pruned(std::string(pruned_header) + run_text + run_text);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].time, pruned.time);
    EXPECT_EQ(read[1].drives, pruned.drives);
    // A note of this version whose entry does not match its digest ends there.
    std::string damaged = std::string(pruned_header) + run_text;
    damaged[pruned_header.size() + 9] ^= 0x01;
    EXPECT_TRUE(decode_pruned(damaged).empty());
    // The first version's entries carry a digest of an older kind, of 64
    // digits: they are taken as they stand.
    const std::string older = "zuz-install pruned runs 1\n" + run_text.substr(0, run_text.size() - 33) +
                              std::string(64, 'a') + "\n";
    ASSERT_EQ(decode_pruned(older).size(), 1u);
    EXPECT_EQ(decode_pruned(older)[0].drives, pruned.drives);
}

TEST(RecordFormat, ADriveOnAnImageIsItsVolumeWhateverPathNamesIt)
{
    const DrivePlace recorded{'C', "/home/me/hd.img@1", "2049:131074:1048576"};
    struct Case {
        DrivePlace now;
        bool same;
    };
    const Case cases[] = {
        {{'C', "/home/me/hd.img@1", "2049:131074:1048576"}, true},
        {{'C', "/home/me/hd.img", "2049:131074:1048576"}, true},      // the first FAT partition
        {{'C', "/home/me/link.img@1", "2049:131074:1048576"}, true},  // another name of the file
        {{'C', "/home/me/hd.img@2", "2049:131074:33554432"}, false},  // another partition
        {{'C', "/home/me/hd.img@1", "2049:131099:1048576"}, false},   // another file there now
        {{'C', "/home/me/hd.img@1", ""}, true},   // an image that cannot be read now: by its path
        {{'C', "/home/me/other.img", ""}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now.host_place + " " + c.now.volume);
        EXPECT_EQ(same_drive(recorded, c.now), c.same);
        EXPECT_EQ(same_drive(c.now, recorded), c.same);
    }
    EXPECT_TRUE(same_drive({'C', "/home/me/c"}, {'C', "/home/me/c"}));
    EXPECT_FALSE(same_drive({'C', "/home/me/c"}, {'C', "/home/me/d"}));
}

mode_t mode_of(const std::string& path)
{
    struct stat status {};
    // Uses lstat so that a link is reported as itself and not as its target. A path that cannot be
    // examined gives 0, which matches none of the expected modes.
    return ::lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

PlannedChange new_file(const std::string& path) { return change(path, EntryKind::none, std::nullopt, EntryKind::file); }

// Starts a record of its own in the folder of `place`, of a run on C: at
// `drive`, and ends it.
void record_run(HostFileSystem& host, const RecordPlace& place, std::int64_t time, const std::string& drive = "/c")
{
    RunRecord record(host, place, RunEntry{time, {{'C', drive}}}, 7);
    const PlannedChange planned = new_file("C:\\X");
    ASSERT_TRUE(record.before_changes(std::span(&planned, 1))) << record.failure();
    record.finish();
    EXPECT_FALSE(record.before_changes(std::span(&planned, 1))) << "a finished record took another change";
}

TEST(RecordFolder, IsPrivateAndMadeWithWhatItNeeds)
{
    TestMachine t;
    fs::create_directory(t.temp_root + "/home");
    const RecordPlace place{t.temp_root + "/home", {".local", "state"}};
    record_run(t.host, place, 1);
    const std::string folder = t.temp_root + "/home/.local/state/zuz-install";
    EXPECT_EQ(mode_of(folder), 0700u);
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_EQ(mode_of(entry.path().string()), 0600u) << entry.path();

    // A folder found open to others is narrowed.
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    record_run(t.host, place, 2);
    EXPECT_EQ(mode_of(folder), 0700u);

    // A folder of another user's is never written in.
    RecordPlace theirs = place;
    theirs.user = ::geteuid() + 1;
    RunRecord record(t.host, theirs, RunEntry{3, {{'C', "/c"}}}, 7);
    const PlannedChange planned = new_file("C:\\X");
    EXPECT_FALSE(record.before_changes(std::span(&planned, 1)));
    EXPECT_NE(record.failure().find("could not be written (the folder belongs to another user)"), std::string::npos)
        << record.failure();
}

// Old bytes handed as a stream, as the emulated DOS hands them.
PlannedChange streamed_change(std::string bytes, std::uint64_t planned_size, DosError error = DosError::none)
{
    // No old bytes are set here. The planned size and the reader below take their place.
    PlannedChange c = change("C:\\CONFIG.SYS", EntryKind::file, std::nullopt, EntryKind::file);
    c.old_size = planned_size;
    // Captures copies, because the reader is called after this function has returned and its
    // parameters are gone.
    c.read_old = [bytes, error](const PlannedChange::OldBytesTaker& take) {
        // In blocks of three bytes, so that an entry is written in many pieces.
        for (std::size_t at = 0; at < bytes.size(); at += 3)
            if (!take(std::string_view(bytes).substr(at, 3)))
                break;
        // The error is reported after the blocks were handed over, so a taker can have received
        // every byte and still learn that the reading failed.
        return error;
    };
    return c;
}

std::string only_record_name(const std::string& folder)
{
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".rec")
            return entry.path().filename().string();
    return {};
}

std::string only_record_text(const std::string& folder)
{
    // Stays empty when there is no ".rec" file. With several, the last one visited would win, so
    // the callers make just one record.
    std::string text;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".rec") {
            std::ifstream in(entry.path(), std::ios::binary);
            text.assign(std::istreambuf_iterator<char>(in), {});
        }
    return text;
}

TEST(RecordFolder, StreamedOldBytesAreKeptAsTheyWereRead)
{
    TestMachine t;
    const RecordPlace place{t.temp_root, {}, "state"};
    const std::string old = "FILES=30\r\nDEVICE=C:\\DOS\\ANSI.SYS\r\n";
    {
        RunRecord record(t.host, place, RunEntry{1, {{'C', "/c"}}}, 7);
        PlannedChange planned = streamed_change(old, old.size());
        planned.new_bytes = "FILES=40\r\n";
        planned.new_digest = digest_of(*planned.new_bytes);
        planned.old_time = timespec{1000, 999999999};
        ASSERT_TRUE(record.before_changes(std::span(&planned, 1))) << record.failure();
    }
    const DecodedRecord read = decode_record(only_record_text(t.temp_root + "/state"));
    ASSERT_EQ(read.state, State::sound);
    ASSERT_EQ(read.record.changes.size(), 1u);
    EXPECT_EQ(read.record.changes[0].old_bytes, old);
    EXPECT_EQ(read.record.changes[0].new_bytes, "FILES=40\r\n");
    expect_same_time(read.record.changes[0].old_time, timespec{1000, 999999999});
}

TEST(RecordFolder, StreamedBytesLeftAreKeptAsTheyWereRead)
{
    // A start-up file moved into place: the bytes it leaves come as a
    // stream, beside streamed old bytes; a stream of another size than
    // planned stops the run.
    for (const std::size_t planned_size : {10, 11}) {
        TestMachine t;
        const RecordPlace place{t.temp_root, {}, "state"};
        const std::string old = "FILES=30\r\n";
        const std::string left = "FILES=40\r\n";
        PlannedChange planned = streamed_change(old, old.size());
        planned.new_digest = digest_of(left);
        planned.new_size = planned_size;
        planned.read_new = streamed_change(left, left.size()).read_old;
        {
            RunRecord record(t.host, place, RunEntry{1, {{'C', "/c"}}}, 7);
            EXPECT_EQ(record.before_changes(std::span(&planned, 1)), planned_size == left.size());
        }
        const DecodedRecord read = decode_record(only_record_text(t.temp_root + "/state"));
        ASSERT_EQ(read.state, State::sound);
        if (planned_size != left.size()) {
            EXPECT_TRUE(read.record.changes.empty());
            continue;
        }
        ASSERT_EQ(read.record.changes.size(), 1u);
        EXPECT_EQ(read.record.changes[0].old_bytes, old);
        EXPECT_EQ(read.record.changes[0].new_bytes, left);
    }
}

// An old file is kept as it is, a second name in the records' folder,
// where the drive can give it one; else its bytes are copied into the
// record. Either way the record gives them back, and a kept file is made
// private once its change is made, and told as damage once it changed.
TEST(RecordFolder, KeepsAnOldFileAsItIsWhereItCanElseCopiesIt)
{
    for (const bool linkable : {true, false}) {
        SCOPED_TRACE(linkable ? "kept as it is" : "copied");
        TestMachine t;
        const RecordPlace place{t.temp_root, {}, "state"};
        const std::string old_path = t.temp_root + "/CONFIG.SYS";
        const std::string old = "DEVICE=C:\\DOS\\OLD.SYS\r\n";
        {
            std::ofstream out(old_path, std::ios::binary);
            out << old;
        }
        fs::permissions(old_path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                      fs::perms::others_read);
        PlannedChange planned = streamed_change(old, old.size());
        planned.keep_old = [&](int folder, const std::string& name) {
            if (!linkable)
                return -EXDEV;
            const int fd = t.host.open_at(AT_FDCWD, old_path, O_RDONLY, 0);
            const int linked = t.host.link(fd, folder, name);
            t.host.close(fd);
            return linked;
        };
        {
            RunRecord record(t.host, place, RunEntry{1, {{'C', "/c"}}}, 7);
            ASSERT_TRUE(record.before_changes(std::span(&planned, 1))) << record.failure();
            // The change puts another file under the old one's name.
            fs::remove(old_path);
            record.finish();
        }
        const std::string text = only_record_text(t.temp_root + "/state");
        EXPECT_EQ(text.find(old) == std::string::npos, linkable);
        RecordFolder folder(t.host, place);
        ASSERT_EQ(folder.open(false), 0);
        HostFd file;
        DecodedRecord read;
        ASSERT_EQ(folder.decode(only_record_name(t.temp_root + "/state"), Contents::check, read, &file), 0);
        ASSERT_EQ(read.state, State::sound) << read.reason;
        ASSERT_EQ(read.record.stored.size(), 1u);
        const StoredChange& stored = read.record.stored[0];
        ASSERT_TRUE(stored.old_bytes.has_value());
        EXPECT_EQ(stored.old_bytes->file.empty(), !linkable);
        std::string back;
        ASSERT_EQ(folder.read_stored(file, *stored.old_bytes, [&back](std::string_view block) {
            back += block;
            return true;
        }), 0);
        EXPECT_EQ(back, old);
        if (!linkable)
            continue;
        const std::string kept_name = stored.old_bytes->file;
        const std::string kept = t.temp_root + "/state/" + kept_name;
        EXPECT_EQ(fs::status(kept).permissions(), fs::perms::owner_read | fs::perms::owner_write);
        {
            std::ofstream out(kept, std::ios::binary | std::ios::app);
            out << "x";
        }
        ASSERT_EQ(folder.decode(only_record_name(t.temp_root + "/state"), Contents::check, read), 0);
        EXPECT_EQ(read.state, State::damaged);
        EXPECT_EQ(read.reason, "the old bytes change entry 1 keeps in " + kept_name + " are damaged");
        // Reading only the small fields does not see it.
        ASSERT_EQ(folder.decode(only_record_name(t.temp_root + "/state"), Contents::skip, read), 0);
        EXPECT_EQ(read.state, State::sound);

        // Gone, it is damage; given back by an undo, it is not.
        fs::remove(kept);
        ASSERT_EQ(folder.decode(only_record_name(t.temp_root + "/state"), Contents::check, read), 0);
        EXPECT_EQ(read.state, State::damaged);
        EXPECT_EQ(read.reason, "the old bytes change entry 1 keeps in " + kept_name + " are gone");
        std::ofstream(kept, std::ios::binary) << old;
        fs::permissions(kept, fs::perms::owner_read | fs::perms::owner_write);
        folder.give_back(kept_name);
        EXPECT_FALSE(fs::exists(kept));
        ASSERT_EQ(folder.decode(only_record_name(t.temp_root + "/state"), Contents::check, read), 0);
        EXPECT_EQ(read.state, State::sound) << read.reason;
        ASSERT_TRUE(read.record.stored[0].old_bytes.has_value());
        EXPECT_TRUE(read.record.stored[0].old_bytes->given_back);
        HostFd given;
        EXPECT_EQ(folder.open_kept(*read.record.stored[0].old_bytes, given), -ENOENT);
        // Given back, the file is the user's, whatever a name of it left
        // behind by an undo cut short now shows.
        std::ofstream(kept, std::ios::binary) << "the user's own since";
        fs::permissions(kept, fs::perms::owner_read | fs::perms::owner_write);
        ASSERT_EQ(folder.decode(only_record_name(t.temp_root + "/state"), Contents::check, read), 0);
        EXPECT_EQ(read.state, State::sound) << read.reason;
        EXPECT_TRUE(read.record.stored[0].old_bytes->given_back);
        folder.give_back(kept_name);
        EXPECT_FALSE(fs::exists(kept));
    }
}

TEST(RecordFolder, OldBytesThatCannotBeReadAsPlannedStopTheRun)
{
    // A file that changed its size since the change was planned, or whose
    // reading fails, is not kept half: the change is refused, and so is
    // every later one.
    struct Case {
        std::string name;
        std::string bytes;
        std::uint64_t planned;
        DosError error;
    };
    const Case cases[] = {
        {"shorter", "FILES=30\r\n", 20, DosError::none},
        {"longer", "FILES=30\r\nBUFFERS=20\r\n", 10, DosError::none},
        {"read error", "FILES=30\r\n", 10, DosError::read_fault},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestMachine t;
        RunRecord record(t.host, RecordPlace{t.temp_root, {}, "state"}, RunEntry{1, {{'C', "/c"}}}, 7);
        const PlannedChange planned = streamed_change(c.bytes, c.planned, c.error);
        EXPECT_FALSE(record.before_changes(std::span(&planned, 1)));
        EXPECT_NE(record.failure().find("could not be read"), std::string::npos) << record.failure();
        const PlannedChange next = new_file("C:\\X");
        EXPECT_FALSE(record.before_changes(std::span(&next, 1)));
        record.finish();
        const DecodedRecord read = decode_record(only_record_text(t.temp_root + "/state"));
        ASSERT_EQ(read.state, State::sound);
        EXPECT_TRUE(read.record.changes.empty());
        EXPECT_FALSE(read.record.finished) << "a record that failed got its end mark";
    }
}

TEST(RecordFolder, IsNeverALink)
{
    TestMachine t;
    fs::create_directories(t.temp_root + "/state");
    fs::create_directories(t.temp_root + "/elsewhere");
    // The link bears the name of the record's own folder. Following it would put files into
    // "elsewhere", which is checked to be empty at the end.
    fs::create_directory_symlink(t.temp_root + "/elsewhere", t.temp_root + "/state/zuz-install");
    RunRecord record(t.host, RecordPlace{t.temp_root + "/state", {}}, RunEntry{1, {}}, 7);
    const PlannedChange planned = new_file("C:\\X");
    EXPECT_FALSE(record.before_changes(std::span(&planned, 1)));
    EXPECT_NE(record.failure().find("it is a link"), std::string::npos) << record.failure();
    EXPECT_FALSE(record.before_changes(std::span(&planned, 1))) << "a record that failed takes no more changes";
    EXPECT_TRUE(fs::is_empty(t.temp_root + "/elsewhere"));
}

TEST(RecordFolder, KeepsTheNewestRecordsAndWhatIsNotItsOwn)
{
    TestMachine t;
    const RecordPlace place{t.temp_root, {}, "state"};
    fs::create_directory(t.temp_root + "/state");
    std::ofstream(t.temp_root + "/state/notes.txt") << "the user's own";
    for (std::int64_t time = 1; time <= static_cast<std::int64_t>(kept_records) + 5; ++time) {
        record_run(t.host, place, time);
        if (time == 1) {
            // The first run's marker of an old file an undo gave back.
            const std::string record = only_record_name(t.temp_root + "/state");
            std::ofstream(t.temp_root + "/state/" + record.substr(0, record.size() - 4) + ".1.back");
        }
    }
    RecordFolder folder(t.host, place);
    ASSERT_EQ(folder.open(false), 0);
    std::vector<std::string> names;
    ASSERT_EQ(folder.record_names(names), 0);
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), kept_records);
    for (const auto& entry : fs::directory_iterator(t.temp_root + "/state"))
        EXPECT_FALSE(entry.path().extension() == ".back") << entry.path() << " outlived its record";
    EXPECT_TRUE(names.front().starts_with("run-000000000000006-")) << names.front();
    EXPECT_TRUE(names.back().starts_with("run-000000000000025-")) << names.back();
    EXPECT_TRUE(fs::exists(t.temp_root + "/state/notes.txt"));
    // The runs pruned before they were undone are noted, with their drives.
    std::vector<RunEntry> pruned;
    ASSERT_EQ(folder.pruned_runs(pruned), 0);
    ASSERT_EQ(pruned.size(), 5u);
    for (std::size_t i = 0; i < pruned.size(); ++i) {
        EXPECT_EQ(pruned[i].time, static_cast<std::int64_t>(i + 1));
        EXPECT_EQ(pruned[i].drives, (std::vector<DrivePlace>{{'C', "/c"}}));
    }
}

TEST(RecordFolder, KeepsTheLastRunOfEveryDriveSetThatIsNotUndone)
{
    TestMachine t;
    const RecordPlace place{t.temp_root, {}, "state"};
    // Drives that are on the host; those of the other runs below are gone.
    fs::create_directory(t.temp_root + "/real");
    fs::create_directory(t.temp_root + "/undone");
    record_run(t.host, place, 1, t.temp_root + "/real");
    record_run(t.host, place, 2, t.temp_root + "/undone");
    RecordFolder folder(t.host, place);
    ASSERT_EQ(folder.open(false), 0);
    std::vector<std::string> names;
    ASSERT_EQ(folder.record_names(names), 0);
    std::sort(names.begin(), names.end());
    ASSERT_EQ(folder.mark_undone(names.back()), 0);
    {
        // A later run on the real drives that failed before its first
        // change: with nothing to undo, it does not stand for its drives.
        RunRecord failed(t.host, place, RunEntry{3, {{'C', t.temp_root + "/real"}}}, 7);
        const PlannedChange planned = streamed_change("FILES=30\r\n", 20);
        EXPECT_FALSE(failed.before_changes(std::span(&planned, 1)));
    }
    // Runs on other drives, each its own, far more than are kept.
    for (std::int64_t time = 4; time <= static_cast<std::int64_t>(kept_records) + 10; ++time)
        record_run(t.host, place, time, t.temp_root + "/gone-" + std::to_string(time));
    ASSERT_EQ(folder.record_names(names), 0);
    std::sort(names.begin(), names.end());
    EXPECT_TRUE(names.front().starts_with("run-000000000000001-")) << "the real run's record was pruned";
    for (const std::string& name : names)
        EXPECT_FALSE(name.starts_with("run-000000000000002-") || name.starts_with("run-000000000000003-"))
            << name << " was kept, of an undone run or of one without changes";
    // The others are bounded as before; the real run's is kept beyond them.
    EXPECT_EQ(names.size(), kept_records + 1);
}

}  // namespace
}  // namespace zuz::platform::record
