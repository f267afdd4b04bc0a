// The terminal key decoder from any bytes, cut into reads anywhere: it
// gives the same keys however the bytes are split across reads, and every
// key it gives is one the PC keyboard could deliver (an ASCII byte that is
// not zero, or an extended key with a scan code).
//
// Input: the first byte chooses the terminal description (none, or one like
// xterm's); every 0xFF byte after it marks the end of a read.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/terminal/key_decoder.h"
#include "frontend/terminal/key_sequences.h"
#include "support/check.h"
#include "support/input.h"

namespace {

using zuz::frontend::terminal::KeyDecoder;
using zuz::frontend::terminal::KeySequence;
using zuz::fuzz::check;
using zuz::platform::PcKey;

struct Capability {
    std::string_view name;
    std::string_view bytes;
};

// A description in the style of xterm's, with a few entries that clash with
// the common sequences on purpose.
constexpr Capability described[] = {
    {"kf1", "\x1BOP"},    {"kf2", "\x1BOQ"},       {"kf5", "\x1B[15~"}, {"kf10", "\x1B[21~"},
    {"khome", "\x1BOH"},  {"kend", "\x1BOF"},      {"kcuu1", "\x1BOA"}, {"kcud1", "\x1BOB"},
    {"kpp", "\x1B[5~"},   {"knp", "\x1B[6~"},      {"kich1", "\x1B[2~"}, {"kdch1", "\x1B[3~"},
    {"kEND5", "\x1B[1;5F"}, {"kcub1", "\x1B[D"},   {"kcuf1", "\x1B"},
};

std::vector<KeySequence> sequences_for(std::uint8_t choice)
{
    return zuz::frontend::terminal::key_sequences([choice](std::string_view name) -> std::optional<std::string> {
        if (choice % 2 == 0)
            return std::nullopt;
        for (const Capability& c : described)
            if (c.name == name)
                return std::string(c.bytes);
        return std::nullopt;
    });
}

std::vector<PcKey> take_all(KeyDecoder& decoder)
{
    std::vector<PcKey> keys;
    while (const std::optional<PcKey> key = decoder.take_key())
        keys.push_back(*key);
    return keys;
}

std::string shown(const std::vector<PcKey>& keys)
{
    std::string text;
    for (const PcKey& key : keys)
        text += std::to_string(key.code) + ":" + std::to_string(key.scan) + " ";
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto chosen = zuz::fuzz::choice_and_bytes(data, size);
    if (!chosen)
        return 0;
    const std::vector<KeySequence> sequences = sequences_for(chosen->choice);
    const std::string_view input = chosen->rest;

    KeyDecoder in_reads(sequences);
    std::string whole;
    std::size_t start = 0;
    for (std::size_t end = 0; end <= input.size(); ++end) {
        if (end == input.size() || input[end] == '\xFF') {
            in_reads.feed(input.substr(start, end - start));
            whole.append(input.substr(start, end - start));
            start = end + 1;
        }
    }
    in_reads.expire();
    check(!in_reads.needs_more(), "nothing is held once the delay passed");
    const std::vector<PcKey> keys = take_all(in_reads);

    KeyDecoder at_once(sequences);
    at_once.feed(whole);
    at_once.expire();
    const std::vector<PcKey> same = take_all(at_once);
    if (keys != same)
        zuz::fuzz::fail("the keys do not depend on how the bytes were read", shown(keys) + "| " + shown(same));

    for (const PcKey& key : keys) {
        if (key.extended() ? key.scan == 0 : key.code >= 0x80)
            zuz::fuzz::fail("every key is one the PC keyboard could deliver", shown(keys));
    }
    return 0;
}
