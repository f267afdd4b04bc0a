#include "config/text_lines.h"

#include "platform/ascii.h"

namespace zuz {

Lines split_lines(std::string_view text)
{
    Lines lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::size_t length = end == std::string_view::npos ? text.size() : end + 1;
        lines.emplace_back(text.substr(0, length));
        text.remove_prefix(length);
    }
    return lines;
}

std::string join_lines(const Lines& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line;
    return text;
}

std::string lower_copy(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

bool mentions(std::string_view line, std::string_view lower_word)
{
    return lower_copy(line).find(lower_word) != std::string::npos;
}

std::size_t skip_blanks(std::string_view line, std::size_t position)
{
    while (position < line.size() && (line[position] == ' ' || line[position] == '\t'))
        ++position;
    return position;
}

bool word_at(std::string_view line, std::size_t position, std::string_view upper_word)
{
    return position <= line.size() && platform::ascii_upper(line.substr(position, upper_word.size())) == upper_word;
}

}  // namespace zuz
