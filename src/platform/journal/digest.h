// Digests of file contents: what the undo record keeps of the bytes a run
// left, so that a later undo can tell whether a file is still that, and
// the check of each record entry.
//
// A 256-bit hash of four 64-bit lanes, each taking every fourth pair of
// words of the input through a full 64-bit multiplication, the lanes mixed
// together at the end. Files that differ by accident do not share a digest
// but with a chance far below any disk's error rate, which is all a digest
// of one's own files needs; it is not meant to stand against someone who
// crafts a file to match (whoever can write the file can change it
// anyway). It costs about half an instruction a byte, so that keeping the
// record adds little to the file work it records.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zuz::platform {

using Digest = std::array<std::uint8_t, 32>;

class ContentHash {
public:
    ContentHash();
    void add(std::string_view bytes);
    // The digest of everything added; the object is spent after it.
    Digest finish();

private:
    static constexpr std::size_t stripe = 64;
    void stripes(const unsigned char* data, std::size_t count);

    std::array<std::uint64_t, 4> m_lanes;
    std::array<unsigned char, stripe> m_buffer{};
    std::size_t m_buffered = 0;
    std::uint64_t m_length = 0;
};

Digest digest_of(std::string_view bytes);
// Lower-case hexadecimal, 64 characters.
std::string digest_text(const Digest& digest);

}  // namespace zuz::platform
