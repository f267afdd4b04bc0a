/*
 * Checks what text and binary modes do to the bytes of a DOS file, and how host faults come back
 * to the caller. The reading tests store raw bytes on the host, read them through DosFile byte by
 * byte or in blocks, and compare the result with the expected text; the writing tests go the other
 * way and inspect the host file after close. Much of the data is laid out so that line ends and
 * end marks fall on the edges of buffers, where a translation that looks at one buffer at a time
 * would go wrong. The fault tests arm a host error and follow it through the critical error
 * handler, the returned error and close.
 */
#include <gtest/gtest.h>

#include "platform/dos/dos.h"
#include "support/test_machine.h"

namespace zuz::platform {
namespace {

using testing::FaultRepeat;
using testing::HostFault;
using testing::TestMachine;

// The three ways of reading text, each to the end of the file.
std::string text_by_bytes(DosFile& file)
{
    // read_byte returns an int, so the byte 0xFF (255) stays apart from the negative value that
    // ends the loop. An error ends it the same way; text_of tells the two apart by the result of
    // close.
    std::string text;
    for (int byte = file.read_byte(); byte >= 0; byte = file.read_byte())
        text += static_cast<char>(byte);
    return text;
}

// Only a count of 0 ends the reading, so a block that is partly filled is simply appended.
// block_bytes must be above 0, or the first read already looks like the end.
std::string text_by_blocks(DosFile& file, std::size_t block_bytes)
{
    std::string text;
    std::vector<char> block(block_bytes);
    for (;;) {
        const DosFile::ReadResult read = file.read(block.data(), block.size());
        EXPECT_EQ(read.error, DosError::none);
        if (read.count == 0)
            return text;
        text.append(block.data(), read.count);
    }
}

enum class Reader { bytes, blocks };

// A file's text, read to its end from a new open.
std::string text_of(Dos& dos, std::string_view path, Reader reader, std::size_t block_bytes = 200)
{
    OpenResult opened = dos.open(path, FileMode::read_text);
    EXPECT_TRUE(opened.ok()) << path;
    const std::string text =
        reader == Reader::bytes ? text_by_bytes(opened.file) : text_by_blocks(opened.file, block_bytes);
    // A read error is kept until close, so this check also covers the byte reader, which sees no
    // error code.
    EXPECT_EQ(opened.file.close(), DosError::none);
    return text;
}

// The bytes on the host, and what text mode must make of them.
struct TextCase {
    std::string_view stored;
    std::string_view text;
};

TEST(DosTextFile, reads_as_text)
{
    // A CR goes away only directly before an LF, and 0x1A ends the text wherever it stands. The
    // literals are split after \x1a because the letters that follow would otherwise be taken as
    // further hex digits.
    const TextCase cases[] = {
        {"one\r\ntwo\r\n", "one\ntwo\n"},
        {"bare\nfeeds\n", "bare\nfeeds\n"},
        {"last line\r\nno end", "last line\nno end"},
        {"lone\rreturn\r\n", "lone\rreturn\n"},
        {"before\r\n\x1a" "after\r\n", "before\n"},
        {"cut\x1a", "cut"},
        {"\x1a", ""},
        {"", ""},
        {"\r\n\r\n", "\n\n"},
    };
    for (const TextCase& c : cases) {
        TestMachine t;
        t.write_host_file('C', "TEXT.TXT", c.stored);
        for (const Reader reader : {Reader::bytes, Reader::blocks})
            EXPECT_EQ(text_of(t.machine.dos, "C:\\TEXT.TXT", reader), c.text) << c.stored;
    }
    // A file opened for reading cannot be written.
    TestMachine t;
    t.write_host_file('C', "SET.TXT", "105\r\n");
    OpenResult opened = t.machine.dos.open("C:\\SET.TXT", FileMode::read_text);
    ASSERT_TRUE(opened.ok());
    // Refused by the mode of the open, not by the host file.
    EXPECT_EQ(opened.file.write("x"), DosError::access_denied);
}

TEST(DosTextFile, a_line_end_split_across_host_reads_is_still_one_line_end)
{
    TestMachine t;
    // One host read takes 64 KiB: the CR is its last byte, the LF the next
    // read's first.
    const std::string first(64 * 1024 - 1, 'x');
    t.write_host_file('C', "SPLIT.TXT", first + "\r\nnext\r\n");
    // The block is larger than the whole file of 65543 bytes, so a single read may have to join
    // two host reads.
    EXPECT_EQ(text_of(t.machine.dos, "C:\\SPLIT.TXT", Reader::blocks, 70000), first + "\nnext\n");
}

// The file is read from the host a buffer at a time. A line end or an end
// mark that falls on the edge of a host read, for any buffer of a power of
// two bytes, reads as it does anywhere else, and every reader agrees.
TEST(DosTextFile, text_reads_the_same_across_the_edges_of_host_reads)
{
    struct Case {
        std::string_view tail;  // stored after the edge's position
        std::string_view text;  // what reading makes of it
    };
    // The CR cases need a look at the next byte, which may lie in the next buffer: a CR before CR
    // LF stays, a CR at the end of the file stays, and a CR before the end mark stays while the LF
    // behind the mark is never seen.
    const Case cases[] = {
        {"\r\nnext\r\n", "\nnext\n"},
        {"\r\r\nz", "\r\nz"},
        {"\rz\r", "\rz\r"},
        {"\x1a" "after\r\n", ""},
        {"\r\x1a\n", "\r"},
        {"z\x1a" "after", "z"},
    };
    // With edge 4096, 4095 bytes before the tail make its first byte the last of a 4096-byte
    // buffer and its second the first of the next; 4096 bytes put the whole tail after the edge.
    // The sizes double up to 256 KiB.
    for (std::size_t edge = 4096; edge <= 256 * 1024; edge *= 2)
        for (const std::size_t before : {edge - 1, edge})
            for (const Case& c : cases) {
                SCOPED_TRACE(std::to_string(before) + " bytes before " + ::testing::PrintToString(std::string(c.tail)));
                TestMachine t;
                t.write_host_file('C', "TEXT.TXT", std::string(before, 'x') + std::string(c.tail));
                const std::string expected = std::string(before, 'x') + std::string(c.text);
                EXPECT_EQ(text_of(t.machine.dos, "C:\\TEXT.TXT", Reader::bytes), expected);
                // 1000 does not divide the buffer sizes, so block ends and buffer ends drift
                // apart; 1 MiB is larger than any file here.
                for (const std::size_t block_bytes : {1000u, 65536u, 1u << 20})
                    EXPECT_EQ(text_of(t.machine.dos, "C:\\TEXT.TXT", Reader::blocks, block_bytes), expected)
                        << block_bytes << "-byte blocks";
            }
}

TEST(DosTextFile, many_short_lines_across_many_host_reads)
{
    std::string stored;
    std::string expected;
    for (int i = 0; i < 40000; ++i) {
        const std::string line = "DEVICE=C:\\DOS\\LINE" + std::to_string(i) + ".SYS";
        stored += line + "\r\n";
        expected += line + "\n";
    }
    TestMachine t;
    t.write_host_file('C', "CONFIG.SYS", stored);
    EXPECT_EQ(text_of(t.machine.dos, "C:\\CONFIG.SYS", Reader::blocks, 1u << 20), expected);
    EXPECT_EQ(text_of(t.machine.dos, "C:\\CONFIG.SYS", Reader::bytes), expected);
}

TEST(DosTextFile, binary_reading_passes_every_byte)
{
    TestMachine t;
    // The length is given because the literal holds a zero byte, at which a plain C string would
    // end.
    const std::string stored("a\r\n\x1a\0z", 6);
    t.write_host_file('C', "DRIVER.SYS", stored);
    OpenResult opened = t.machine.dos.open("C:\\DRIVER.SYS", FileMode::read_binary);
    ASSERT_TRUE(opened.ok());
    std::string bytes;
    for (int byte = opened.file.read_byte(); byte >= 0; byte = opened.file.read_byte())
        bytes += static_cast<char>(byte);
    EXPECT_EQ(bytes, stored);
}

TEST(DosTextFile, text_writing_turns_line_feeds_into_carriage_return_and_line_feed)
{
    TestMachine t;
    OpenResult text = t.machine.dos.open("C:\\OUT.TXT", FileMode::write_text);
    OpenResult binary = t.machine.dos.open("C:\\OUT.BIN", FileMode::write_binary);
    ASSERT_TRUE(text.ok() && binary.ok());
    for (DosFile* file : {&text.file, &binary.file}) {
        EXPECT_EQ(file->write("a\nb\r\n"), DosError::none);
        EXPECT_EQ(file->write(std::string(5000, 'z')), DosError::none);
        EXPECT_EQ(file->close(), DosError::none);
    }
    // Each LF gains a CR, even one that already has a CR before it: "b\r\n" is stored as
    // "b\r\r\n". Binary mode stores the same input unchanged.
    EXPECT_EQ(t.read_host_file('C', "OUT.TXT"), "a\r\nb\r\r\n" + std::string(5000, 'z'));
    EXPECT_EQ(t.read_host_file('C', "OUT.BIN"), "a\nb\r\n" + std::string(5000, 'z'));
}

// Text mode turns each line feed into two bytes a buffer's worth at a time;
// the bytes on disk do not depend on how the text was cut into writes.
TEST(DosTextFile, text_writing_does_not_depend_on_how_the_text_is_cut)
{
    std::string text;
    for (std::size_t i = 0; i < 300000; ++i) {
        // True at 0 and at both sides of each power of two, such as 4095 and 4096: i & (i + 1) is
        // 0 for 4095, i & (i - 1) is 0 for 4096. Line feeds there make the expansion fall on
        // likely buffer edges.
        const bool power_of_two_edge = (i & (i + 1)) == 0 || (i & (i - 1)) == 0;
        text += power_of_two_edge || i % 37 == 0 ? '\n' : static_cast<char>('a' + i % 26);
    }
    for (const std::size_t piece_bytes : {text.size(), std::size_t{1}, std::size_t{1000}, std::size_t{65536}}) {
        SCOPED_TRACE(std::to_string(piece_bytes) + "-byte writes");
        TestMachine t;
        OpenResult written = t.machine.dos.open("C:\\OUT.TXT", FileMode::write_text);
        ASSERT_TRUE(written.ok());
        // substr shortens the last piece: with 65536-byte pieces, four full ones leave 37856
        // bytes.
        for (std::size_t at = 0; at < text.size(); at += piece_bytes)
            ASSERT_EQ(written.file.write(std::string_view(text).substr(at, piece_bytes)), DosError::none);
        // A file being written cannot be read.
        char byte;
        // The refused read does not count as an error of the file, so the close below still
        // succeeds.
        EXPECT_EQ(written.file.read(&byte, 1).error, DosError::access_denied);
        EXPECT_EQ(written.file.close(), DosError::none);
        // A plain == keeps a mismatch from printing two texts of over 300000 bytes.
        EXPECT_TRUE(t.read_host_file('C', "OUT.TXT") == testing::with_crlf(text));
    }
}

TEST(DosTextFile, a_new_open_for_writing_empties_the_file)
{
    TestMachine t;
    t.write_host_file('C', "cgi.cfg", "old contents");
    OpenResult opened = t.machine.dos.open("C:\\CGI.CFG", FileMode::write_text);
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(opened.file.close(), DosError::none);
    // Closing without a write is enough to empty the file. It keeps its lower-case host name, and
    // no second file appears under the upper-case one.
    EXPECT_EQ(t.read_host_file('C', "cgi.cfg"), "");
    EXPECT_FALSE(t.host_exists('C', "CGI.CFG"));
}

TEST(DosFileFaults, a_write_protected_disk_is_a_critical_error_with_code_zero)
{
    TestMachine t;
    std::vector<std::uint16_t> codes;
    t.machine.dos.set_critical_error_handler([&](std::uint16_t code, std::uint16_t, std::uint16_t, std::uint16_t) {
        codes.push_back(code);
        return CriticalAction::ignore;
    });
    // Opening for writing already creates a file on the host, so the fault shows at the open and
    // not at the first write.
    t.host.fail(HostCall::open_unnamed, 1, HostFault::write_protected);
    EXPECT_EQ(t.machine.dos.open("C:\\NEW.TXT", FileMode::write_text).error, DosError::write_protected);
    t.host.fail(HostCall::make_directory, 1, HostFault::write_protected);
    EXPECT_EQ(t.machine.dos.make_directory("C:\\NEW"), DosError::write_protected);
    // One handler call for each operation. Its answer, ignore, did not turn either into a success.
    EXPECT_EQ(codes, (std::vector<std::uint16_t>{0, 0}));
}

TEST(DosFileFaults, a_read_error_ends_the_reading_through_the_handler_and_close_reports_it)
{
    for (const FileMode mode : {FileMode::read_text, FileMode::read_binary}) {
        TestMachine t;
        t.write_host_file('C', "SET.TXT", "line\r\n");
        int general_failures = 0;
        t.machine.dos.set_critical_error_handler([&](std::uint16_t code, std::uint16_t, std::uint16_t, std::uint16_t) {
            general_failures += code == critical_error::general_failure;
            return CriticalAction::ignore;
        });
        OpenResult opened = t.machine.dos.open("C:\\SET.TXT", mode);
        ASSERT_TRUE(opened.ok());
        t.host.fail(HostCall::read, 1, HostFault::io_error);
        char block[200];
        // The error is returned although the handler chose ignore, in text and in binary mode
        // alike.
        EXPECT_EQ(opened.file.read(block, sizeof block).error, DosError::general_failure);
        EXPECT_EQ(general_failures, 1);
        // Kept: a later read does not turn it into a good file.
        EXPECT_EQ(opened.file.read_byte(), -1);
        // close reports the first failure even though the caller has already seen it from read.
        EXPECT_EQ(opened.file.close(), DosError::general_failure);
    }
}

TEST(DosFileFaults, a_file_read_to_its_end_closes_without_error)
{
    TestMachine t;
    t.write_host_file('C', "SET.TXT", "line\r\n\x1a");
    OpenResult opened = t.machine.dos.open("C:\\SET.TXT", FileMode::read_text);
    ASSERT_TRUE(opened.ok());
    // Stops at the end mark, which counts as a normal end of the text and not as an error.
    while (opened.file.read_byte() >= 0) {
    }
    EXPECT_EQ(opened.file.close(), DosError::none);
}

}  // namespace
}  // namespace zuz::platform
