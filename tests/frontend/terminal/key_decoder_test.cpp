/*
 * Feeds terminal byte strings to a KeyDecoder and compares the PC keys that come out, in order.
 * The decoder is built from a table that key_sequences makes out of a lookup function, which here
 * answers either nothing at all or from the tables below. The parameterised suites go through
 * keys_for, which feeds, expires and then drains the decoder. Tests that look at what is held back
 * between reads call feed, take_key and expire one by one instead. Two tests near the end load
 * real descriptions from the host.
 */
#include "frontend/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/terminal/key_sequences.h"
#include "frontend/terminal/terminfo.h"

namespace zuz::frontend::terminal {
namespace {

using platform::PcKey;
namespace scan = platform::scan;

constexpr PcKey ext(std::uint8_t scan_code) { return PcKey::extended_key(scan_code); }
// Plain char may be signed, so the cast gives the key code as a value from 0 to 255.
constexpr PcKey ch(char c) { return PcKey::ascii(static_cast<std::uint8_t>(c)); }

// A terminal with no description at all: only the common sequences.
std::vector<KeySequence> common_only()
{
    // Every capability is answered with nullopt, so whatever the table holds was added by
    // key_sequences itself.
    return key_sequences([](std::string_view) { return std::optional<std::string>(); });
}

// Drains the decoder through the reference, so a caller can go on feeding it. Bytes still held as
// a possible sequence give no key here and stay inside.
std::vector<PcKey> decode_all(KeyDecoder& decoder)
{
    std::vector<PcKey> keys;
    // The loop ends on an empty optional, not on a key of some particular value.
    while (auto key = decoder.take_key())
        keys.push_back(*key);
    return keys;
}

// Feeds the bytes, lets the escape delay pass, and returns every key.
std::vector<PcKey> keys_for(std::vector<KeySequence> sequences, const std::string& bytes)
{
    KeyDecoder decoder(std::move(sequences));
    decoder.feed(bytes);
    // Without this a trailing ESC, or an unfinished ESC [, would still be held and its keys would
    // be missing from the result.
    decoder.expire();
    return decode_all(decoder);
}

// The key capabilities in the terminfo descriptions of xterm, screen, tmux
// and the Linux console (ncurses 6.4), written out so that the decoder is
// tested on the same sequences whatever this host's database holds.
struct Capability {
    std::string_view terminal;
    std::string_view name;
    std::string_view bytes;
};

// F5 to F10, Insert, Delete and the page keys: the same in all four.
constexpr std::string_view shared_keys[][2] = {
    {"kf6", "\x1b[17~"}, {"kf7", "\x1b[18~"},  {"kf8", "\x1b[19~"}, {"kf9", "\x1b[20~"},
    {"kf10", "\x1b[21~"}, {"kich1", "\x1b[2~"}, {"kdch1", "\x1b[3~"}, {"kpp", "\x1b[5~"},
    {"knp", "\x1b[6~"},
};

// A row counts only for its own terminal, and a capability without a row is one the terminal
// lacks. F5 is listed here for each terminal because the console sends ESC [ [ E where the other
// three send ESC [ 15 ~.
constexpr Capability own_keys[] = {
    {"xterm-256color", "kf1", "\x1bOP"},   {"xterm-256color", "kf2", "\x1bOQ"},
    {"xterm-256color", "kf3", "\x1bOR"},   {"xterm-256color", "kf4", "\x1bOS"},
    {"xterm-256color", "kf5", "\x1b[15~"}, {"xterm-256color", "khome", "\x1bOH"},
    {"xterm-256color", "kend", "\x1bOF"},  {"xterm-256color", "kcuu1", "\x1bOA"},
    {"xterm-256color", "kcud1", "\x1bOB"}, {"xterm-256color", "kcub1", "\x1bOD"},
    {"xterm-256color", "kcuf1", "\x1bOC"}, {"xterm-256color", "kEND5", "\x1b[1;5F"},
    // screen-256color has no kEND5.
    {"screen-256color", "kf1", "\x1bOP"},   {"screen-256color", "kf2", "\x1bOQ"},
    {"screen-256color", "kf3", "\x1bOR"},   {"screen-256color", "kf4", "\x1bOS"},
    {"screen-256color", "kf5", "\x1b[15~"}, {"screen-256color", "khome", "\x1b[1~"},
    {"screen-256color", "kend", "\x1b[4~"}, {"screen-256color", "kcuu1", "\x1bOA"},
    {"screen-256color", "kcud1", "\x1bOB"}, {"screen-256color", "kcub1", "\x1bOD"},
    {"screen-256color", "kcuf1", "\x1bOC"},
    {"tmux-256color", "kf1", "\x1bOP"},   {"tmux-256color", "kf2", "\x1bOQ"},
    {"tmux-256color", "kf3", "\x1bOR"},   {"tmux-256color", "kf4", "\x1bOS"},
    {"tmux-256color", "kf5", "\x1b[15~"}, {"tmux-256color", "khome", "\x1b[1~"},
    {"tmux-256color", "kend", "\x1b[4~"}, {"tmux-256color", "kcuu1", "\x1bOA"},
    {"tmux-256color", "kcud1", "\x1bOB"}, {"tmux-256color", "kcub1", "\x1bOD"},
    {"tmux-256color", "kcuf1", "\x1bOC"}, {"tmux-256color", "kEND5", "\x1b[1;5F"},
    // The Linux console: no kEND5 either.
    {"linux", "kf1", "\x1b[[A"}, {"linux", "kf2", "\x1b[[B"},  {"linux", "kf3", "\x1b[[C"},
    {"linux", "kf4", "\x1b[[D"}, {"linux", "kf5", "\x1b[[E"},  {"linux", "khome", "\x1b[1~"},
    {"linux", "kend", "\x1b[4~"}, {"linux", "kcuu1", "\x1b[A"}, {"linux", "kcud1", "\x1b[B"},
    {"linux", "kcub1", "\x1b[D"}, {"linux", "kcuf1", "\x1b[C"},
};

// Makes the lookup that key_sequences asks for each capability. The lambda keeps only a view of
// the terminal's name, so the characters must outlive it; the cases below pass string literals.
CapabilityLookup description_of(std::string_view terminal)
{
    return [terminal](std::string_view name) -> std::optional<std::string> {
        for (const auto& [key, bytes] : shared_keys)
            if (key == name)
                return std::string(bytes);
        // Both fields must match, as names such as kf1 occur once for each terminal with different
        // bytes.
        for (const Capability& c : own_keys)
            if (c.terminal == terminal && c.name == name)
                return std::string(c.bytes);
        // For kEND5 on screen-256color the search ends here, so a Ctrl-End decoded there comes
        // from the common sequences.
        return std::nullopt;
    };
}

// The bytes may hold several sequences back to back; the keys are then expected in the same order,
// with nothing between them.
struct DecodeCase {
    const char* terminal;  // a terminal type described above
    std::string bytes;
    std::vector<PcKey> keys;
};

// GoogleTest finds this by argument lookup and shows the terminal type beside the numbered case,
// where it would otherwise dump the raw bytes of the struct.
void PrintTo(const DecodeCase& c, std::ostream* out) { *out << c.terminal; }

class DecodeOnTerminal : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeOnTerminal, sends_the_pc_key)
{
    const auto& param = GetParam();
    EXPECT_EQ(keys_for(key_sequences(description_of(param.terminal)), param.bytes), param.keys);
}

// What xterm, tmux (in a screen or tmux description) and the Linux console
// send for the keys the installer reads.
INSTANTIATE_TEST_SUITE_P(
    KeyDecoder, DecodeOnTerminal,
    testing::Values(
        // xterm, application mode (what its description lists).
        DecodeCase{"xterm-256color", "\x1bOP", {ext(scan::f1)}},
        DecodeCase{"xterm-256color", "\x1b[18~", {ext(scan::f7)}},
        DecodeCase{"xterm-256color", "\x1b[21~", {ext(scan::f10)}},
        DecodeCase{"xterm-256color", "\x1bOH\x1bOF", {ext(scan::home), ext(scan::end)}},
        DecodeCase{"xterm-256color", "\x1b[2~\x1b[3~", {ext(scan::insert), ext(scan::del)}},
        DecodeCase{"xterm-256color", "\x1bOA\x1bOB\x1bOD\x1bOC",
                   {ext(scan::up), ext(scan::down), ext(scan::left), ext(scan::right)}},
        DecodeCase{"xterm-256color", "\x1b[5~\x1b[6~", {ext(scan::page_up), ext(scan::page_down)}},
        DecodeCase{"xterm-256color", "\x1b[1;5F", {ext(scan::ctrl_end)}},
        // xterm, normal cursor mode: not in the description, still known.
        DecodeCase{"xterm-256color", "\x1b[A\x1b[H\x1b[F", {ext(scan::up), ext(scan::home), ext(scan::end)}},
        // screen-256color lacks kEND5; tmux sends the xterm sequence.
        DecodeCase{"screen-256color", "\x1b[1;5F", {ext(scan::ctrl_end)}},
        DecodeCase{"screen-256color", "\x1b[1~\x1b[4~", {ext(scan::home), ext(scan::end)}},
        DecodeCase{"tmux-256color", "\x1b[1;5F\x1bOP", {ext(scan::ctrl_end), ext(scan::f1)}},
        // Linux console.
        DecodeCase{"linux", "\x1b[[A\x1b[[E", {ext(scan::f1), ext(scan::f1 + 4)}},
        DecodeCase{"linux", "\x1b[18~", {ext(scan::f7)}},
        DecodeCase{"linux", "\x1b[1~\x1b[4~", {ext(scan::home), ext(scan::end)}},
        DecodeCase{"linux", "\x0b", {ext(scan::ctrl_end)}}));

// The name becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores. The bytes are a std::string because one case contains a NUL.
struct ByteCase {
    const char* name;
    std::string bytes;
    std::vector<PcKey> keys;
};

void PrintTo(const ByteCase& c, std::ostream* out) { *out << c.name; }

class DecodeBytes : public testing::TestWithParam<ByteCase> {};

TEST_P(DecodeBytes, sends_the_pc_keys)
{
    EXPECT_EQ(keys_for(common_only(), GetParam().bytes), GetParam().keys);
}

// The case with a NUL gives its length, 3, since a string made from the bare literal would end
// after the a. The swallowed and dropped cases put an ordinary letter behind the unknown bytes,
// which shows that decoding picks up again at the very next byte. Both \r and \n are expected as
// \r, and both 0x08 and 0x7f as \b.
INSTANTIATE_TEST_SUITE_P(
    KeyDecoder, DecodeBytes,
    testing::Values(
        ByteCase{"printable_ascii", "aZ0 ~", {ch('a'), ch('Z'), ch('0'), ch(' '), ch('~')}},
        ByteCase{"enter_as_cr_or_lf", "\r\n", {ch('\r'), ch('\r')}},
        ByteCase{"backspace_as_ctrl_h_or_del", "\x08\x7f", {ch('\b'), ch('\b')}},
        ByteCase{"ctrl_k_is_ctrl_end", "\x0b", {ext(scan::ctrl_end)}},
        ByteCase{"tab_and_other_controls_pass", "\t\x01", {ch('\t'), ch('\x01')}},
        ByteCase{"ctrl_space_is_dropped", std::string("a\0b", 3), {ch('a'), ch('b')}},
        ByteCase{"lone_escape", "\x1b", {ch('\x1b')}},
        ByteCase{"two_escapes", "\x1b\x1b", {ch('\x1b'), ch('\x1b')}},
        ByteCase{"alt_letter_is_escape_then_letter", "\x1bx", {ch('\x1b'), ch('x')}},
        ByteCase{"escape_then_bracket_after_the_delay", "\x1b[", {ch('\x1b'), ch('[')}},
        ByteCase{"unknown_csi_is_swallowed", "\x1b[1;2R" "a", {ch('a')}},
        ByteCase{"unknown_tilde_key_is_swallowed", "\x1b[23~" "b", {ch('b')}},
        ByteCase{"unknown_ss3_is_swallowed", "\x1bOx" "c", {ch('c')}},
        ByteCase{"unknown_linux_function_key_is_swallowed", "\x1b[[Z" "d", {ch('d')}},
        ByteCase{"non_ascii_character_is_dropped", "\xc3\xa9x\xe2\x95\x94y", {ch('x'), ch('y')}},
        ByteCase{"stray_continuation_byte_is_dropped", "\x80z", {ch('z')}},
        ByteCase{"keys_around_a_sequence", "a\x1bOPb", {ch('a'), ext(scan::f1), ch('b')}},
        ByteCase{"rxvt_ctrl_end", "\x1b[8^", {ext(scan::ctrl_end)}},
        ByteCase{"vt220_ctrl_end", "\x1b[4;5~", {ext(scan::ctrl_end)}}),
    [](const testing::TestParamInfo<ByteCase>& info) { return std::string(info.param.name); });

// An ESC alone may be the Escape key or the first byte of a sequence. Until that is settled no key
// is offered and needs_more tells the caller to wait for more bytes or for the delay.
TEST(KeyDecoder, holds_a_lone_escape_until_the_delay_passes)
{
    KeyDecoder decoder(common_only());
    decoder.feed("\x1b");
    EXPECT_FALSE(decoder.has_key());
    EXPECT_TRUE(decoder.needs_more());
    // Stands for the delay running out; the test itself does not wait.
    decoder.expire();
    EXPECT_EQ(decoder.take_key(), ch('\x1b'));
    EXPECT_FALSE(decoder.needs_more());
}

TEST(KeyDecoder, joins_a_sequence_split_across_reads)
{
    KeyDecoder decoder(common_only());
    // ESC [ 1 can still become ESC [ 1 ~ or ESC [ 1 ; 5 F, so neither this read nor the next one
    // may give a key. The last read ends the sequence with F, and the q behind it must come out as
    // a key of its own.
    decoder.feed("\x1b[1");
    EXPECT_FALSE(decoder.has_key());
    decoder.feed(";5");
    EXPECT_FALSE(decoder.has_key());
    decoder.feed("Fq");
    EXPECT_EQ(decode_all(decoder), (std::vector<PcKey>{ext(scan::ctrl_end), ch('q')}));
    EXPECT_FALSE(decoder.needs_more());
}

TEST(KeyDecoder, settles_a_complete_sequence_without_waiting)
{
    KeyDecoder decoder(common_only());
    // The final ~ completes the sequence, so Delete is there without any call to expire.
    decoder.feed("\x1b[3~");
    EXPECT_EQ(decoder.take_key(), ext(scan::del));
    EXPECT_FALSE(decoder.needs_more());
}

TEST(KeyDecoder, keys_after_a_held_escape_keep_their_order)
{
    KeyDecoder decoder(common_only());
    decoder.feed("a\x1b");
    EXPECT_EQ(decoder.take_key(), ch('a'));
    // The a came out at once, but the ESC behind it is still held, so there is no second key yet.
    EXPECT_FALSE(decoder.take_key());
    decoder.expire();
    decoder.feed("b");
    EXPECT_EQ(decode_all(decoder), (std::vector<PcKey>{ch('\x1b'), ch('b')}));
}

TEST(KeyDecoder, terminal_description_wins_over_a_common_sequence)
{
    // A description that binds the bytes of Home to F2 is taken at its word.
    auto sequences = key_sequences([](std::string_view capability) -> std::optional<std::string> {
        // These bytes are Home in the screen, tmux and console tables above, so getting F2, which
        // is f1 + 1, shows that the description's entry was used.
        if (capability == "kf2")
            return std::string("\x1b[1~");
        return std::nullopt;
    });
    EXPECT_EQ(keys_for(sequences, "\x1b[1~"), (std::vector<PcKey>{ext(scan::f1 + 1)}));
}

TEST(KeyDecoder, ignores_single_byte_descriptions)
{
    // Some descriptions name ^? as the delete key; it stays Backspace.
    auto sequences = key_sequences([](std::string_view capability) -> std::optional<std::string> {
        // If this one-byte entry were taken into the table, 0x7f would come out as Delete instead
        // of the expected \b.
        if (capability == "kdch1")
            return std::string("\x7f");
        return std::nullopt;
    });
    EXPECT_EQ(keys_for(sequences, "\x7f"), (std::vector<PcKey>{ch('\b')}));
}

// The two tests below read this host's terminfo database: they check its
// reading, not the decoder.
TEST(KeyDecoder, reads_the_description_by_capability_name)
{
    // The description's own entries come first, in the order kf1, kf2, ...
    const auto linux_console = TerminalDescription::load("linux");
    // Ends the test when the host has no such description, before the null pointer is
    // dereferenced.
    ASSERT_TRUE(linux_console);
    EXPECT_EQ(linux_console->key_sequences().front().bytes, "\x1b[[A");
    const auto xterm = TerminalDescription::load("xterm-256color");
    ASSERT_TRUE(xterm);
    const auto xterm_keys = xterm->key_sequences();
    EXPECT_EQ(xterm_keys.front().bytes, "\x1bOP");
    EXPECT_EQ(xterm_keys.front().key, ext(scan::f1));
}

TEST(KeyDecoder, unknown_terminal_type_has_no_description)
{
    // A type the database does not know gives a null pointer, which is what callers have to check
    // for.
    EXPECT_FALSE(TerminalDescription::load("no-such-terminal-type"));
}

}  // namespace
}  // namespace zuz::frontend::terminal
