// SHA-256 digests of file contents: what the undo record keeps of the bytes
// a run left, so that a later undo can tell whether a file is still that.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zuz::platform {

using Digest = std::array<std::uint8_t, 32>;

class Sha256 {
public:
    Sha256();
    void add(std::string_view bytes);
    // The digest of everything added; the object is spent after it.
    Digest finish();

private:
    void block(const std::uint8_t* data);

    std::array<std::uint32_t, 8> m_state;
    std::array<std::uint8_t, 64> m_buffer{};
    std::size_t m_buffered = 0;
    std::uint64_t m_length = 0;
};

Digest digest_of(std::string_view bytes);
// Lower-case hexadecimal, 64 characters.
std::string digest_text(const Digest& digest);

}  // namespace zuz::platform
