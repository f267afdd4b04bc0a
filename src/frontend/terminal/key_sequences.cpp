/*
 * Builds the list that pairs the bytes a terminal sends with PC key codes. Two constant tables
 * feed it, one from capability names to keys and one from literal byte strings to keys.
 * key_sequences asks the caller's lookup for each name in the first table, keeps the answers that
 * hold bytes, then appends the whole second table. The order matters, because the same bytes may
 * turn up in both parts.
 */
#include "frontend/terminal/key_sequences.h"

#include <algorithm>
#include <array>

namespace zuz::frontend::terminal {

using platform::PcKey;
namespace scan = platform::scan;

namespace {

struct NamedKey {
    std::string_view name;
    PcKey key;
};

// Counts up from the scan code of F1, so function_key(3) gives f1 + 2. This holds for 1 to 10,
// where the PC's codes run without a gap; F11 and F12 lie elsewhere.
constexpr PcKey function_key(int number)
{
    return PcKey::extended_key(static_cast<std::uint8_t>(scan::f1 + number - 1));
}

constexpr std::array<NamedKey, 21> capability_keys = {{
    {"kf1", function_key(1)},  {"kf2", function_key(2)},  {"kf3", function_key(3)},
    {"kf4", function_key(4)},  {"kf5", function_key(5)},  {"kf6", function_key(6)},
    {"kf7", function_key(7)},  {"kf8", function_key(8)},  {"kf9", function_key(9)},
    {"kf10", function_key(10)},
    {"khome", PcKey::extended_key(scan::home)},
    {"kend", PcKey::extended_key(scan::end)},
    {"kich1", PcKey::extended_key(scan::insert)},
    {"kdch1", PcKey::extended_key(scan::del)},
    {"kcuu1", PcKey::extended_key(scan::up)},
    {"kcud1", PcKey::extended_key(scan::down)},
    {"kcub1", PcKey::extended_key(scan::left)},
    {"kcuf1", PcKey::extended_key(scan::right)},
    {"kpp", PcKey::extended_key(scan::page_up)},
    {"knp", PcKey::extended_key(scan::page_down)},
    {"kEND5", PcKey::extended_key(scan::ctrl_end)},
}};

struct CommonSequence {
    std::string_view bytes;
    PcKey key;
};

// No entry is the beginning of another, so within this table a match is complete at its last byte.
// Each \x1b is followed by '[' or 'O', which are not hexadecimal digits; a digit or a letter from
// a to f there would be read as part of the escape.
constexpr std::array<CommonSequence, 44> common_sequences = {{
    // Cursor keys, normal and application mode.
    {"\x1b[A", PcKey::extended_key(scan::up)},
    {"\x1b[B", PcKey::extended_key(scan::down)},
    {"\x1b[C", PcKey::extended_key(scan::right)},
    {"\x1b[D", PcKey::extended_key(scan::left)},
    {"\x1bOA", PcKey::extended_key(scan::up)},
    {"\x1bOB", PcKey::extended_key(scan::down)},
    {"\x1bOC", PcKey::extended_key(scan::right)},
    {"\x1bOD", PcKey::extended_key(scan::left)},
    // Home and End: xterm both modes, VT220 (screen, tmux, Linux), rxvt.
    {"\x1b[H", PcKey::extended_key(scan::home)},
    {"\x1bOH", PcKey::extended_key(scan::home)},
    {"\x1b[1~", PcKey::extended_key(scan::home)},
    {"\x1b[7~", PcKey::extended_key(scan::home)},
    {"\x1b[F", PcKey::extended_key(scan::end)},
    {"\x1bOF", PcKey::extended_key(scan::end)},
    {"\x1b[4~", PcKey::extended_key(scan::end)},
    {"\x1b[8~", PcKey::extended_key(scan::end)},
    // The editing block.
    {"\x1b[2~", PcKey::extended_key(scan::insert)},
    {"\x1b[3~", PcKey::extended_key(scan::del)},
    {"\x1b[5~", PcKey::extended_key(scan::page_up)},
    {"\x1b[6~", PcKey::extended_key(scan::page_down)},
    // F1 to F4: xterm, VT100 keypad, older xterm and rxvt.
    {"\x1bOP", function_key(1)},
    {"\x1bOQ", function_key(2)},
    {"\x1bOR", function_key(3)},
    {"\x1bOS", function_key(4)},
    {"\x1b[11~", function_key(1)},
    {"\x1b[12~", function_key(2)},
    {"\x1b[13~", function_key(3)},
    {"\x1b[14~", function_key(4)},
    // F1 to F5 on the Linux console.
    {"\x1b[[A", function_key(1)},
    {"\x1b[[B", function_key(2)},
    {"\x1b[[C", function_key(3)},
    {"\x1b[[D", function_key(4)},
    {"\x1b[[E", function_key(5)},
    // F5 to F10, the same nearly everywhere.
    {"\x1b[15~", function_key(5)},
    {"\x1b[17~", function_key(6)},
    {"\x1b[18~", function_key(7)},
    {"\x1b[19~", function_key(8)},
    {"\x1b[20~", function_key(9)},
    {"\x1b[21~", function_key(10)},
    // Ctrl+End: xterm style (also what tmux sends), VT220 style with a
    // modifier, rxvt.
    {"\x1b[1;5F", PcKey::extended_key(scan::ctrl_end)},
    {"\x1b[4;5~", PcKey::extended_key(scan::ctrl_end)},
    {"\x1b[8^", PcKey::extended_key(scan::ctrl_end)},
    {"\x1bO5F", PcKey::extended_key(scan::ctrl_end)},
    {"\x1b[5F", PcKey::extended_key(scan::ctrl_end)},
}};

// An array size larger than the list still compiles, with the remaining entries value-initialised
// to an empty name. This turns such a miscount into an error; a list longer than the size is one
// already.
static_assert(std::none_of(capability_keys.begin(), capability_keys.end(),
                           [](const NamedKey& k) { return k.name.empty(); }),
              "every entry of the table is filled in");
// The loop that copies this table does not test for empty bytes, so this check is what keeps an
// empty sequence out of the result.
static_assert(std::none_of(common_sequences.begin(), common_sequences.end(),
                           [](const CommonSequence& s) { return s.bytes.empty(); }),
              "every entry of the table is filled in");

}  // namespace

std::vector<KeySequence> key_sequences(const CapabilityLookup& capability)
{
    std::vector<KeySequence> sequences;
    for (const auto& named : capability_keys) {
        // An absent capability and one that is present but empty are both skipped, as neither
        // gives bytes to match.
        if (auto bytes = capability(named.name); bytes && !bytes->empty())
            sequences.push_back({std::move(*bytes), named.key});
    }
    // The decoder keeps the first of two entries with the same bytes, so the
    // terminal's description wins over the common sequences.
    for (const auto& common : common_sequences)
        sequences.push_back({std::string(common.bytes), common.key});
    return sequences;
}

}  // namespace zuz::frontend::terminal
