/*
 * Turns DOS path text into a drive number and a list of stored names, and such a list back into
 * text. split_drive takes off the prefix, resolve walks the remainder and passes its components
 * through dos_name, and full_path joins a list again. No state is kept between calls, so the
 * caller supplies the current directory.
 */
#include "platform/dos/dos_path.h"

#include <algorithm>

#include "platform/ascii.h"

namespace zuz::platform::dos_path {

namespace {

// Separators and the dot are absent: resolve splits at the former and dos_name handles the latter,
// so dos_name must be given a single component.
constexpr std::string_view refused_characters = "\"*+,:;<=>?[]|";

constexpr std::string_view device_names[] = {
    "NUL", "CON", "PRN", "AUX", "LPT1", "LPT2", "LPT3", "COM1", "COM2", "COM3", "COM4", "CLOCK$",
};

bool is_refused(unsigned char c) { return c < 0x20 || c > 0x7E || refused_characters.find(c) != std::string_view::npos; }


// DOS pads names with blanks, so trailing blanks are not part of a name.
std::string cut(std::string_view part, std::size_t length)
{
    std::string text(part.substr(0, std::min(part.size(), length)));
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return ascii_upper(text);
}

bool is_separator(char c) { return c == '\\' || c == '/'; }

}  // namespace

std::optional<std::string> dos_name(std::string_view component)
{
    // Checked before cutting, so a refused character past the eighth position still refuses the
    // name.
    for (char c : component)
        if (is_refused(static_cast<unsigned char>(c)))
            return std::nullopt;
    const std::size_t dot = component.find('.');
    const std::string_view name_part = component.substr(0, dot);
    const std::string_view extension_part =
        dot == std::string_view::npos ? std::string_view{} : component.substr(dot + 1);
    if (extension_part.find('.') != std::string_view::npos)
        return std::nullopt;
    // "longname1.text" becomes "LONGNAME.TEX"; ".TXT" or a name of blanks only leaves nothing here
    // and is refused.
    std::string name = cut(name_part, 8);
    if (name.empty())
        return std::nullopt;
    const std::string extension = cut(extension_part, 3);
    if (!extension.empty())
        name += "." + extension;
    return name;
}

Device device_of(std::string_view name)
{
    // The comparison is exact, so the name must already be upper case; "NUL.TXT" matches by its
    // base "NUL".
    const std::string_view base = name.substr(0, name.find('.'));
    if (base == "NUL")
        return Device::null;
    for (std::string_view device : device_names)
        if (base == device)
            return Device::character;
    return Device::none;
}

DrivePrefix split_drive(std::string_view path)
{
    // "C:FOO" gives drive 2 and "FOO", still relative. If the letter is no drive, the colon stays
    // in the text and dos_name later refuses it.
    if (path.size() >= 2 && path[1] == ':') {
        if (const std::optional<int> drive = drive_number(path[0]))
            return DrivePrefix{*drive, path.substr(2)};
    }
    return DrivePrefix{std::nullopt, path};
}

std::optional<std::vector<std::string>> resolve(std::string_view rest, const std::vector<std::string>& current)
{
    std::vector<std::string> components;
    if (rest.empty() || !is_separator(rest.front()))
        components = current;
    std::size_t position = 0;
    // Position may equal the size: after "A\" one last empty part is read and skipped, then
    // position passes the end.
    while (position <= rest.size()) {
        std::size_t end = position;
        while (end < rest.size() && !is_separator(rest[end]))
            ++end;
        const std::string_view part = rest.substr(position, end - position);
        position = end + 1;
        // Repeated separators count as one, as in most DOS path parsers.
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (!components.empty())
                components.pop_back();
            continue;
        }
        std::optional<std::string> name = dos_name(part);
        if (!name)
            return std::nullopt;
        components.push_back(std::move(*name));
    }
    return components;
}

std::string full_path(int drive, const std::vector<std::string>& components)
{
    // The drive must be 0 to 25. Only the root ends in a backslash.
    std::string path{static_cast<char>('A' + drive), ':'};
    if (components.empty())
        return path + "\\";
    for (const std::string& component : components)
        path += "\\" + component;
    return path;
}

}  // namespace zuz::platform::dos_path
