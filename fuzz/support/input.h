// A fuzz input as most targets read it: a first byte that chooses how the
// rest is used, and the rest, often in two parts around a separator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace zuz::fuzz {

struct ChoiceAndBytes {
    std::uint8_t choice;
    std::string_view rest;
};

// Nothing for an empty input.
inline std::optional<ChoiceAndBytes> choice_and_bytes(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return std::nullopt;
    return ChoiceAndBytes{data[0], std::string_view(reinterpret_cast<const char*>(data + 1), size - 1)};
}

// The bytes before the first separator and those after it (none without
// one).
inline std::pair<std::string_view, std::string_view> split_at(std::string_view bytes, std::string_view separator)
{
    const std::size_t at = bytes.find(separator);
    if (at == std::string_view::npos)
        return {bytes, {}};
    return {bytes.substr(0, at), bytes.substr(at + separator.size())};
}

}  // namespace zuz::fuzz
