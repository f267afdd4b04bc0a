// The change journal of the emulated DOS: every writing service tells it,
// before the change, what stands there now (a file's old bytes the first
// time its path changes) and what the change leaves (a file's digest), and
// a change the journal cannot keep is not made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/record/digest.h"
#include "platform/dos/dos.h"
#include "support/test_machine.h"

namespace zuz::platform {
namespace {

using testing::TestMachine;

struct Seen {
    std::string path;
    EntryKind before;
    std::optional<std::string> old_bytes;
    EntryKind after;
    std::optional<Digest> new_digest;
    bool operator==(const Seen&) const = default;
};

// Keeps what it is told; refuses every change once `refuse` is set.
struct RecordingJournal final : ChangeJournal {
    bool wants_old_bytes(std::string_view path) const override
    {
        for (const Seen& seen : changes)
            if (seen.path == path)
                return false;
        return true;
    }
    bool before_changes(std::span<const PlannedChange> planned) override
    {
        if (refuse)
            return false;
        for (const PlannedChange& c : planned)
            changes.push_back({c.path, c.before, c.old_bytes, c.after, c.new_digest});
        return true;
    }
    std::vector<Seen> changes;
    bool refuse = false;
};

void write(Dos& dos, std::string_view path, std::string_view bytes, FileMode mode = FileMode::write_binary)
{
    OpenResult opened = dos.open(path, mode);
    ASSERT_TRUE(opened.ok());
    ASSERT_EQ(opened.file.write(bytes), DosError::none);
    ASSERT_EQ(opened.file.close(), DosError::none);
}

TEST(ChangeJournal, IsToldOfEveryChangeBeforeItWithTheOldBytesOnce)
{
    TestMachine t;
    t.write_host_file('C', "CONFIG.SYS", "old config\r\n");
    RecordingJournal journal;
    t.machine.dos.set_journal(&journal);
    Dos& dos = t.machine.dos;

    ASSERT_EQ(dos.make_directory("C:\\CP10"), DosError::none);
    write(dos, "C:\\CP10\\CGI.CFG", "a\nb\n", FileMode::write_text);  // stored as CR LF
    write(dos, "C:\\CONFIG.SYS", "new config");
    write(dos, "C:\\CONFIG.SYS", "newer config");
    write(dos, "C:\\NEW.TMP", "replacement");
    ASSERT_EQ(dos.replace_file("C:\\NEW.TMP", "C:\\CONFIG.SYS"), DosError::none);
    ASSERT_EQ(dos.replace_file("C:\\CP10\\CGI.CFG", "C:\\CGI.OLD"), DosError::none);  // to a free name
    ASSERT_EQ(dos.remove_file("C:\\CGI.OLD"), DosError::none);
    ASSERT_EQ(dos.remove_directory("C:\\CP10"), DosError::none);

    const auto file = EntryKind::file;
    const auto none = EntryKind::none;
    const auto directory = EntryKind::directory;
    const std::vector<Seen> expected = {
        {"C:\\CP10", none, std::nullopt, directory, std::nullopt},
        {"C:\\CP10\\CGI.CFG", none, std::nullopt, file, digest_of("a\r\nb\r\n")},
        {"C:\\CONFIG.SYS", file, "old config\r\n", file, digest_of("new config")},
        {"C:\\CONFIG.SYS", file, std::nullopt, file, digest_of("newer config")},
        {"C:\\NEW.TMP", none, std::nullopt, file, digest_of("replacement")},
        {"C:\\CONFIG.SYS", file, std::nullopt, file, digest_of("replacement")},
        {"C:\\NEW.TMP", file, std::nullopt, none, std::nullopt},
        {"C:\\CGI.OLD", none, std::nullopt, file, digest_of("a\r\nb\r\n")},
        {"C:\\CP10\\CGI.CFG", file, std::nullopt, none, std::nullopt},
        {"C:\\CGI.OLD", file, std::nullopt, none, std::nullopt},
        {"C:\\CP10", directory, std::nullopt, none, std::nullopt},
    };
    EXPECT_EQ(journal.changes, expected);
}

TEST(ChangeJournal, AChangeItCannotKeepIsNotMade)
{
    TestMachine t;
    t.write_host_file('C', "CONFIG.SYS", "old config\r\n");
    t.write_host_file('C', "OTHER.TXT", "other\r\n");
    RecordingJournal journal;
    journal.refuse = true;
    t.machine.dos.set_journal(&journal);
    Dos& dos = t.machine.dos;

    OpenResult opened = dos.open("C:\\CONFIG.SYS", FileMode::write_binary);
    ASSERT_TRUE(opened.ok());
    ASSERT_EQ(opened.file.write("new"), DosError::none);
    EXPECT_EQ(opened.file.close(), DosError::access_denied);
    EXPECT_EQ(dos.make_directory("C:\\CP10"), DosError::access_denied);
    EXPECT_EQ(dos.remove_file("C:\\OTHER.TXT"), DosError::access_denied);
    EXPECT_EQ(dos.replace_file("C:\\OTHER.TXT", "C:\\MOVED.TXT"), DosError::access_denied);
    EXPECT_EQ(dos.replace_file("C:\\OTHER.TXT", "C:\\CONFIG.SYS"), DosError::access_denied);
    EXPECT_EQ(t.host_entries('C'), (std::vector<std::string>{"CONFIG.SYS", "OTHER.TXT"}));
    EXPECT_EQ(t.read_host_file('C', "CONFIG.SYS"), "old config\r\n");
    EXPECT_EQ(t.drive_events.lines, std::vector<std::string>{});
}

TEST(ChangeJournal, RemoveDirectoryRemovesOnlyAnEmptyOne)
{
    TestMachine t;
    t.make_host_directory('C', "CP10/ZUZ");
    t.write_host_file('C', "CP10/ZUZ/MINE.TXT", "mine\r\n");
    Dos& dos = t.machine.dos;
    EXPECT_EQ(dos.remove_directory("C:\\CP10\\ZUZ"), DosError::access_denied);
    EXPECT_EQ(dos.remove_directory("C:\\CP10\\ZUZ\\MINE.TXT"), DosError::path_not_found);
    EXPECT_EQ(dos.remove_directory("C:\\NONE"), DosError::path_not_found);
    ASSERT_EQ(dos.change_directory("C:\\CP10"), DosError::none);
    EXPECT_EQ(dos.remove_directory("C:\\CP10"), DosError::access_denied) << "the current directory";
    EXPECT_TRUE(t.host_exists('C', "CP10/ZUZ/MINE.TXT"));

    EntryKind kind = EntryKind::none;
    EXPECT_EQ(dos.entry_kind("C:\\CP10\\ZUZ", kind), DosError::none);
    EXPECT_EQ(kind, EntryKind::directory);
    EXPECT_EQ(dos.entry_kind("C:\\CP10\\ZUZ\\MINE.TXT", kind), DosError::none);
    EXPECT_EQ(kind, EntryKind::file);
    EXPECT_EQ(dos.entry_kind("C:\\CP10\\NONE", kind), DosError::none);
    EXPECT_EQ(kind, EntryKind::none);
    EXPECT_EQ(dos.entry_kind("C:\\", kind), DosError::none);
    EXPECT_EQ(kind, EntryKind::directory);
}

TEST(Digest, IsSha256)
{
    // The standard test vectors, one of them longer than a block.
    EXPECT_EQ(digest_text(digest_of("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(digest_text(digest_of("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(digest_text(digest_of("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    EXPECT_EQ(digest_text(digest_of(std::string(1000000, 'a'))),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

}  // namespace
}  // namespace zuz::platform
