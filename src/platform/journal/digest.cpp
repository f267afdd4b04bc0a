#include "platform/journal/digest.h"

#include <cstring>

namespace zuz::platform {

namespace {

constexpr std::uint64_t prime_1 = 0x9E3779B185EBCA87ull;
constexpr std::uint64_t prime_2 = 0xC2B2AE3D27D4EB4Full;
constexpr std::uint64_t prime_3 = 0x165667B19E3779F9ull;

constexpr std::uint64_t rotate_left(std::uint64_t value, int bits)
{
    return (value << bits) | (value >> (64 - bits));
}

std::uint64_t load_word(const unsigned char* data)
{
    std::uint64_t word = 0;
    for (int i = 7; i >= 0; --i)
        word = word << 8 | data[i];
    return word;
}

__extension__ typedef unsigned __int128 Product;

// The two halves of the full product, folded: every bit of either factor
// reaches the result.
std::uint64_t fold_product(std::uint64_t a, std::uint64_t b)
{
    const Product product = static_cast<Product>(a) * b;
    return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

// A lane takes two words: one multiplication for sixteen bytes.
std::uint64_t take(std::uint64_t lane, const unsigned char* data)
{
    return fold_product(load_word(data) ^ lane ^ prime_1, load_word(data + 8) ^ prime_2);
}

// Spreads every bit of `value` over the whole word.
constexpr std::uint64_t avalanche(std::uint64_t value)
{
    value ^= value >> 33;
    value *= prime_2;
    value ^= value >> 29;
    value *= prime_3;
    value ^= value >> 32;
    return value;
}

}  // namespace

ContentHash::ContentHash() : m_lanes{prime_1 + prime_2, prime_2, 0, 0 - prime_1} {}

void ContentHash::stripes(const unsigned char* data, std::size_t count)
{
    std::uint64_t a = m_lanes[0], b = m_lanes[1], c = m_lanes[2], d = m_lanes[3];
    for (std::size_t i = 0; i < count; ++i, data += stripe) {
        a = take(a, data);
        b = take(b, data + 16);
        c = take(c, data + 32);
        d = take(d, data + 48);
    }
    m_lanes = {a, b, c, d};
}

void ContentHash::add(std::string_view bytes)
{
    // An empty view may have no data at all, which memcpy must not be given.
    if (bytes.empty())
        return;
    auto data = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t size = bytes.size();
    m_length += size;
    if (m_buffered > 0) {
        const std::size_t taken = std::min(size, stripe - m_buffered);
        std::memcpy(m_buffer.data() + m_buffered, data, taken);
        m_buffered += taken;
        data += taken;
        size -= taken;
        if (m_buffered < stripe)
            return;
        stripes(m_buffer.data(), 1);
        m_buffered = 0;
    }
    stripes(data, size / stripe);
    const std::size_t rest = size % stripe;
    std::memcpy(m_buffer.data(), data + size - rest, rest);
    m_buffered = rest;
}

Digest ContentHash::finish()
{
    // The tail, ended by a one bit so that trailing zeros count, then the
    // length; each lane is mixed with all the others.
    m_buffer[m_buffered] = 0x80;
    std::memset(m_buffer.data() + m_buffered + 1, 0, stripe - m_buffered - 1);
    stripes(m_buffer.data(), 1);
    std::array<std::uint64_t, 4> lanes = m_lanes;
    lanes[0] ^= m_length * prime_3;
    Digest digest{};
    for (std::size_t i = 0; i < 4; ++i) {
        const std::uint64_t mixed = avalanche(lanes[i] ^ rotate_left(lanes[(i + 1) % 4], 17) ^
                                              rotate_left(lanes[(i + 2) % 4], 29) ^ rotate_left(lanes[(i + 3) % 4], 43) ^
                                              (i + 1) * prime_1);
        for (std::size_t byte = 0; byte < 8; ++byte)
            digest[8 * i + byte] = static_cast<std::uint8_t>(mixed >> (56 - 8 * byte));
    }
    return digest;
}

Digest digest_of(std::string_view bytes)
{
    ContentHash hash;
    hash.add(bytes);
    return hash.finish();
}

std::string digest_text(const Digest& digest)
{
    constexpr std::string_view hex = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t byte : digest) {
        text += hex[byte >> 4];
        text += hex[byte & 0xF];
    }
    return text;
}

}  // namespace zuz::platform
