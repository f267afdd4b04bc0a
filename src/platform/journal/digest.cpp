#include "platform/journal/digest.h"

// The library's code is compiled into this file alone, its names kept
// private to it: nothing is linked at run time, and no other file sees
// the library's names.
#define XXH_INLINE_ALL
#include <xxhash.h>

namespace zuz::platform {

namespace {

static_assert(sizeof(XXH3_state_t) <= 640 && alignof(XXH3_state_t) <= 64);

XXH3_state_t* state_of(std::array<unsigned char, 640>& storage)
{
    return reinterpret_cast<XXH3_state_t*>(storage.data());
}

Digest digest_from(XXH128_hash_t hash)
{
    // The canonical form: the high half first, each half big-endian.
    XXH128_canonical_t canonical;
    XXH128_canonicalFromHash(&canonical, hash);
    Digest digest{};
    static_assert(sizeof canonical.digest == std::tuple_size_v<Digest>);
    for (std::size_t i = 0; i < digest.size(); ++i)
        digest[i] = canonical.digest[i];
    return digest;
}

}  // namespace

ContentHash::ContentHash()
{
    XXH3_state_t* state = state_of(m_state);
    XXH3_INITSTATE(state);
    XXH3_128bits_reset(state);
}

void ContentHash::add(std::string_view bytes)
{
    // An empty view may have no data at all.
    if (!bytes.empty())
        XXH3_128bits_update(state_of(m_state), bytes.data(), bytes.size());
}

Digest ContentHash::finish() const
{
    return digest_from(XXH3_128bits_digest(reinterpret_cast<const XXH3_state_t*>(m_state.data())));
}

Digest digest_of(std::string_view bytes)
{
    return digest_from(XXH3_128bits(bytes.data(), bytes.size()));
}

std::string digest_text(const Digest& digest)
{
    constexpr std::string_view hex = "0123456789abcdef";
    std::string text;
    text.reserve(2 * digest.size());
    for (const std::uint8_t byte : digest) {
        text += hex[byte >> 4];
        text += hex[byte & 0xF];
    }
    return text;
}

}  // namespace zuz::platform
