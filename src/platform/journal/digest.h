// Digests of file contents: what the undo record keeps of the bytes a run
// left, so that a later undo can tell whether a file is still that, and
// the check of each record entry.
//
// The digest is XXH3's 128-bit hash, from the distribution's xxHash
// library. Files that differ by accident do not share a digest but with a
// chance far below any disk's error rate, which is all a digest of one's
// own files needs; it is not meant to stand against someone who crafts a
// file to match: the records are trusted because they are the user's own
// (record_folder.h), and whoever can write the user's files can change
// them anyway. It costs well under a tenth of an instruction a byte, so
// that keeping the record adds little to the file work it records.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zuz::platform {

using Digest = std::array<std::uint8_t, 16>;

class ContentHash {
public:
    ContentHash();
    void add(std::string_view bytes);
    // The digest of everything added; the object may go on taking bytes.
    Digest finish() const;

private:
    // The library's streaming state, held here so that no caller needs its
    // header: digest.cpp checks that it fits.
    alignas(64) std::array<unsigned char, 640> m_state;
};

Digest digest_of(std::string_view bytes);
// Lower-case hexadecimal, 32 characters.
std::string digest_text(const Digest& digest);
inline constexpr std::size_t digest_text_size = 32;

}  // namespace zuz::platform
