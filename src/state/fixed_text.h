// A zero-terminated text in a buffer of fixed size, as the installer's
// records and working buffers hold them: at most Size - 1 characters, and
// an assignment that does not fit is cut, never overflows.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace zuz {

template <std::size_t Size>
class FixedText {
    static_assert(Size >= 1);

public:
    FixedText() { m_bytes[0] = '\0'; }
    FixedText(std::string_view text) { assign(text); }

    static constexpr std::size_t capacity() { return Size - 1; }

    void assign(std::string_view text)
    {
        const std::size_t length = std::min(text.size(), capacity());
        // The text may be a view of this very buffer (a cut to its own
        // first part), so the bytes may overlap.
        if (length > 0)
            std::memmove(m_bytes.data(), text.data(), length);
        m_bytes[length] = '\0';
    }
    FixedText& operator=(std::string_view text)
    {
        assign(text);
        return *this;
    }
    void clear() { m_bytes[0] = '\0'; }

    char* data() { return m_bytes.data(); }
    const char* c_str() const { return m_bytes.data(); }
    std::string_view view() const { return std::string_view(m_bytes.data()); }
    operator std::string_view() const { return view(); }
    std::size_t size() const { return view().size(); }
    bool empty() const { return m_bytes[0] == '\0'; }

    friend bool operator==(const FixedText& a, std::string_view b) { return a.view() == b; }

private:
    std::array<char, Size> m_bytes{};
};

// The installer's working buffer: a typed path, or a path made from one.
using WorkBuffer = FixedText<200>;

}  // namespace zuz
