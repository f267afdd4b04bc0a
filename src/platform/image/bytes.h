// Little-endian fields of on-disk structures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace zuz::platform::image {

// The bytes are combined by value, so the result depends neither on the host's byte order nor on
// alignment: 0x34 0x12 gives 0x1234. The span's index is not checked, so at + 2 must not pass its
// end.
inline std::uint16_t get16(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

inline std::uint32_t get32(std::span<const std::uint8_t> bytes, std::size_t at)
{
    // The high half is widened to 32 unsigned bits before the shift, since a 16-bit value would
    // promote to a signed int.
    return static_cast<std::uint32_t>(get16(bytes, at)) | (static_cast<std::uint32_t>(get16(bytes, at + 2)) << 16);
}

inline void put16(std::span<std::uint8_t> bytes, std::size_t at, std::uint16_t value)
{
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

inline void put32(std::span<std::uint8_t> bytes, std::size_t at, std::uint32_t value)
{
    put16(bytes, at, static_cast<std::uint16_t>(value));
    put16(bytes, at + 2, static_cast<std::uint16_t>(value >> 16));
}

// An allocator whose vectors grow without zeroing what they gain: for
// buffers that a read fills whole before anything looks at them.
template <class T>
struct Unzeroed : std::allocator<T> {
    Unzeroed() = default;
    template <class U>
    Unzeroed(const Unzeroed<U>&) noexcept
    {
    }
    template <class U>
    struct rebind {
        using other = Unzeroed<U>;
    };
    // Without parentheses, new U leaves a byte as it is, where U() would zero it. A vector's
    // resize(n) comes here for the elements it gains; resize(n, 0) goes to the overload below and
    // writes them.
    template <class U>
    void construct(U* place) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
        ::new (static_cast<void*>(place)) U;
    }
    template <class U, class... Arguments>
    void construct(U* place, Arguments&&... arguments)
    {
        ::new (static_cast<void*>(place)) U(std::forward<Arguments>(arguments)...);
    }
};

using UnzeroedBytes = std::vector<std::uint8_t, Unzeroed<std::uint8_t>>;

}  // namespace zuz::platform::image
