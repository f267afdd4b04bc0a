// The change journal of the emulated DOS: every writing service tells it,
// before the change, what stands there now (a file's old bytes the first
// time its path changes) and what the change leaves (a file's digest), and
// a change the journal cannot keep is not made.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/journal/digest.h"
#include "platform/dos/dos.h"
#include "support/test_machine.h"

namespace zuz::platform {
namespace {

using testing::TestMachine;

// A flat copy of one planned change that owns its strings, so it can be compared after the call
// that reported it. In old_bytes an unset value means that no bytes were handed over, which the
// defaulted comparison keeps apart from an empty string, the record of an empty file.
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
    // True until the path has its first entry in changes. A path first told as absent counts as
    // well, so a file the run made itself is not asked for its bytes when it is later moved or
    // deleted.
    bool wants_old_bytes(std::string_view path) const override
    {
        for (const Seen& seen : changes)
            if (seen.path == path)
                return false;
        return true;
    }
    // The return value is the journal's vote: false stops the change. Refusal is tested first, so
    // a refused call leaves nothing in changes.
    bool before_changes(std::span<const PlannedChange> planned) override
    {
        if (refuse)
            return false;
        for (const PlannedChange& c : planned) {
            // Old bytes can come ready in the plan or through a reader that hands them over block
            // by block; where there is a reader, its result is the one kept.
            std::optional<std::string> old_bytes = c.old_bytes;
            if (c.read_old) {
                // The string must exist before the first block is appended, and it makes an empty
                // file read as "" and not as unset.
                old_bytes.emplace();
                EXPECT_EQ(c.read_old([&](std::string_view block) {
                    old_bytes->append(block);
                    return true;
                }),
                          DosError::none);
                // Catches a reader that reports success but delivers fewer or more bytes than the
                // plan announced.
                EXPECT_EQ(old_bytes->size(), c.old_size);
            }
            // From this entry on, wants_old_bytes answers false for the path.
            changes.push_back({c.path, c.before, old_bytes, c.after, c.new_digest});
        }
        return true;
    }
    std::vector<Seen> changes;
    bool refuse = false;
};

// The close is part of the write: the journal's refusal shows up there, not at the open or the
// write. A failed ASSERT leaves only this helper, and the calling test runs on.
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
    // Four bytes go in and six are stored; the digest expected below is that of the six.
    write(dos, "C:\\CP10\\CGI.CFG", "a\nb\n", FileMode::write_text);  // stored as CR LF
    write(dos, "C:\\CONFIG.SYS", "new config");
    write(dos, "C:\\CONFIG.SYS", "newer config");
    write(dos, "C:\\NEW.TMP", "replacement");
    // One replacement gives two entries, first the target with its new digest, then the source as
    // gone. The target's old bytes were already taken at its first write, so they are unset here.
    ASSERT_EQ(dos.replace_file("C:\\NEW.TMP", "C:\\CONFIG.SYS"), DosError::none);
    ASSERT_EQ(dos.replace_file("C:\\CP10\\CGI.CFG", "C:\\CGI.OLD"), DosError::none);  // to a free name
    ASSERT_EQ(dos.remove_file("C:\\CGI.OLD"), DosError::none);
    // Has to come after CGI.CFG has moved out, since a directory that holds anything is not
    // removed.
    ASSERT_EQ(dos.remove_directory("C:\\CP10"), DosError::none);

    const auto file = EntryKind::file;
    const auto none = EntryKind::none;
    const auto directory = EntryKind::directory;
    // Nine calls give eleven entries, because each of the two replacements gives two. Only the
    // first write to CONFIG.SYS carries old bytes. The vectors are compared in order, so the
    // sequence is checked too.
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
    // Open and write succeed under a refusing journal; the refusal reaches the caller as
    // access_denied when the file is closed.
    EXPECT_EQ(opened.file.close(), DosError::access_denied);
    EXPECT_EQ(dos.make_directory("C:\\CP10"), DosError::access_denied);
    EXPECT_EQ(dos.remove_file("C:\\OTHER.TXT"), DosError::access_denied);
    // Both forms of replacement are tried, to a free name and over an existing file.
    EXPECT_EQ(dos.replace_file("C:\\OTHER.TXT", "C:\\MOVED.TXT"), DosError::access_denied);
    EXPECT_EQ(dos.replace_file("C:\\OTHER.TXT", "C:\\CONFIG.SYS"), DosError::access_denied);
    // The listing would also show a directory, a moved file or a leftover temporary.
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

    // A missing entry is no error for entry_kind: it returns none as its error and sets the kind
    // to none. That query follows one that left file in the variable, so the call itself must have
    // written the value.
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

TEST(Digest, TellsEveryChangeOfABytesAndTheirLength)
{
    // Texts that differ in one byte, at each place a word and a stripe of
    // the hash can put it, or only in their length, never share a digest.
    const std::string base(200, 'x');
    // The zero bytes are built by count, as a "\0" literal would convert to an empty string. These
    // texts catch a hash that pads with zeros and leaves the length out.
    std::vector<std::string> texts{"", std::string(1, '\0'), std::string(2, '\0'), base, base + '\0'};
    // Steps of 7 give 29 positions from 0 to 196, and as 7 and 8 share no factor they fall on
    // every offset within eight bytes.
    for (std::size_t at = 0; at < base.size(); at += 7) {
        std::string changed = base;
        changed[at] = 'y';
        texts.push_back(changed);
    }
    std::vector<std::string> digests;
    for (const std::string& text : texts)
        digests.push_back(digest_text(digest_of(text)));
    // Sorting puts equal digests side by side, so one pass over neighbours proves that all of them
    // differ.
    std::sort(digests.begin(), digests.end());
    EXPECT_EQ(std::adjacent_find(digests.begin(), digests.end()), digests.end());
}

TEST(Digest, IsTheSameHoweverTheBytesAreAdded)
{
    std::string text;
    // The product wraps to one byte, and because 37 is odd, any 256 steps in a row give every byte
    // value once.
    for (int i = 0; i < 1000; ++i)
        text += static_cast<char>(i * 37);
    const Digest whole = digest_of(text);
    // The sizes lie on and around 64, and most leave a shorter last piece, which substr cuts to
    // what remains: 128 gives seven full pieces and one of 104, 999 gives one and a single byte.
    for (const std::size_t piece : {1, 5, 63, 64, 65, 128, 999}) {
        ContentHash hash;
        for (std::size_t at = 0; at < text.size(); at += piece)
            hash.add(std::string_view(text).substr(at, piece));
        EXPECT_EQ(hash.finish(), whole) << "pieces of " << piece;
    }
    // The digest is part of the record's format: records written by one
    // build are read by the next.
    EXPECT_EQ(digest_text(digest_of("abc")), "06b05ab6733a618578af5f94892f3950");
}

}  // namespace
}  // namespace zuz::platform
