// The undo record on the host: its format survives any cut (a crash in the
// middle of an append) and any damage by ending where the whole entries
// end; its folder and files are private; and old records are pruned.
#include <gtest/gtest.h>
#include <sys/stat.h>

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
    if (after == EntryKind::file)
        c.new_digest = digest_of(c.path);
    return c;
}

const RunEntry run{1766649552, {{'A', "/tmp/a:b\nc"}, {'C', "/srv/dos/c.img@1", "2049:131074:1048576"}}};
const std::vector<PlannedChange> changes = {
    change("C:\\CP10", EntryKind::none, std::nullopt, EntryKind::directory),
    change("C:\\CONFIG.SYS", EntryKind::file, std::string("12:\n\0old\r\nchange 9 x\n", 21), EntryKind::file),
    change("C:\\OLD.TXT", EntryKind::file, std::string(), EntryKind::none),
};

void expect_same(const std::vector<PlannedChange>& read, std::size_t count)
{
    ASSERT_EQ(read.size(), count);
    for (std::size_t i = 0; i < count; ++i) {
        EXPECT_EQ(read[i].path, changes[i].path);
        EXPECT_EQ(read[i].before, changes[i].before);
        EXPECT_EQ(read[i].old_bytes, changes[i].old_bytes);
        EXPECT_EQ(read[i].after, changes[i].after);
        EXPECT_EQ(read[i].new_digest, changes[i].new_digest);
    }
}

TEST(RecordFormat, ACutAnywhereKeepsTheWholeEntriesBeforeIt)
{
    std::string text = std::string(record_header) + encode_run(run);
    const std::size_t run_end = text.size();
    std::vector<std::size_t> ends;
    for (const PlannedChange& c : changes) {
        append_change(text, c);
        ends.push_back(text.size());
    }
    const std::optional<ReadRecord> whole = decode_record(text);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->run.time, run.time);
    EXPECT_EQ(whole->run.drives, run.drives);
    expect_same(whole->changes, changes.size());

    for (std::size_t cut = 0; cut < text.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        const std::optional<ReadRecord> read = decode_record(std::string_view(text).substr(0, cut));
        if (cut < run_end) {
            EXPECT_FALSE(read);
            continue;
        }
        ASSERT_TRUE(read);
        std::size_t whole_entries = 0;
        while (whole_entries < ends.size() && ends[whole_entries] <= cut)
            ++whole_entries;
        expect_same(read->changes, whole_entries);
    }
}

TEST(RecordFormat, ADamagedEntryEndsTheRecord)
{
    std::string text = std::string(record_header) + encode_run(run);
    for (const PlannedChange& c : changes)
        append_change(text, c);
    const std::size_t second = text.find("change", text.find("change") + 1);
    for (const std::size_t at : {second + 2, second + 9, second + 80, text.find("old", second)}) {
        std::string damaged = text;
        damaged[at] ^= 0x01;
        const std::optional<ReadRecord> read = decode_record(damaged);
        ASSERT_TRUE(read);
        expect_same(read->changes, 1);
    }
    // A record of another version of the format is not read.
    EXPECT_FALSE(decode_record("zuz-install undo record 1\n" + text.substr(record_header.size())));
    EXPECT_FALSE(decode_record("zuz-install undo record 2\n" + text.substr(record_header.size())));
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
    return ::lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

PlannedChange new_file(const std::string& path) { return change(path, EntryKind::none, std::nullopt, EntryKind::file); }

// Starts a record of its own in the folder of `place`.
void record_run(HostFileSystem& host, const RecordPlace& place, std::int64_t time)
{
    RunRecord record(host, place, RunEntry{time, {{'C', "/c"}}}, 7);
    const PlannedChange planned = new_file("C:\\X");
    ASSERT_TRUE(record.before_changes(std::span(&planned, 1))) << record.failure();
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
}

// Old bytes handed as a stream, as the emulated DOS hands them.
PlannedChange streamed_change(std::string bytes, std::uint64_t planned_size, DosError error = DosError::none)
{
    PlannedChange c = change("C:\\CONFIG.SYS", EntryKind::file, std::nullopt, EntryKind::file);
    c.old_size = planned_size;
    c.read_old = [bytes, error](const PlannedChange::OldBytesTaker& take) {
        // In blocks of three bytes, so that an entry is written in many pieces.
        for (std::size_t at = 0; at < bytes.size(); at += 3)
            if (!take(std::string_view(bytes).substr(at, 3)))
                break;
        return error;
    };
    return c;
}

std::string only_record_text(const std::string& folder)
{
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
        const PlannedChange planned = streamed_change(old, old.size());
        ASSERT_TRUE(record.before_changes(std::span(&planned, 1))) << record.failure();
    }
    const std::optional<ReadRecord> read = decode_record(only_record_text(t.temp_root + "/state"));
    ASSERT_TRUE(read);
    ASSERT_EQ(read->changes.size(), 1u);
    EXPECT_EQ(read->changes[0].old_bytes, old);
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
        const std::optional<ReadRecord> read = decode_record(only_record_text(t.temp_root + "/state"));
        ASSERT_TRUE(read);
        EXPECT_TRUE(read->changes.empty());
    }
}

TEST(RecordFolder, IsNeverALink)
{
    TestMachine t;
    fs::create_directories(t.temp_root + "/state");
    fs::create_directories(t.temp_root + "/elsewhere");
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
    for (std::int64_t time = 1; time <= static_cast<std::int64_t>(kept_records) + 5; ++time)
        record_run(t.host, place, time);
    RecordFolder folder(t.host, place);
    ASSERT_EQ(folder.open(false), 0);
    std::vector<std::string> names;
    ASSERT_EQ(folder.record_names(names), 0);
    ASSERT_EQ(names.size(), kept_records);
    EXPECT_TRUE(names.front().starts_with("run-000000000000006-")) << names.front();
    EXPECT_TRUE(names.back().starts_with("run-000000000000025-")) << names.back();
    EXPECT_TRUE(fs::exists(t.temp_root + "/state/notes.txt"));
}

}  // namespace
}  // namespace zuz::platform::record
