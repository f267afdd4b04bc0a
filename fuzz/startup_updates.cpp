// The updates of CONFIG.SYS and AUTOEXEC.BAT from any old files: every line
// that is not the installer's survives whole and in order, running the
// updates twice gives the same lines as running them once (a new
// AUTOEXEC.BAT has no line end after its one line, a rewritten one does),
// and nothing but the two files is left on the drive.
//
// The installer's lines: in AUTOEXEC.BAT every line that sets RIZAVOD
// (blanks, an optional '@' and blanks, SET, blanks, RIZAVOD, blanks and
// '=', in any case); in CONFIG.SYS the last DEVICE line that loads
// ZOZUZE.SYS, and the line just before it when that is a ZUZ device line.
// Lines are compared whole, whatever their length, up to a 0x1A byte, each
// ended by a carriage return and a line feed, or either alone, and without
// their line ends.
//
// Input: the first byte chooses the settings and which files exist (see
// arrange); then the old CONFIG.SYS, then "\xFF\xFE" and the old
// AUTOEXEC.BAT.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_sys.h"
#include "config/writers.h"
#include "platform/ascii.h"
#include "state/install_settings.h"
#include "support/check.h"
#include "support/input.h"
#include "support/session_world.h"

namespace {

using zuz::fuzz::check;
using Lines = std::vector<std::string>;

using World = zuz::fuzz::SessionWorld;

// Bit 0: no CONFIG.SYS; bit 1: no AUTOEXEC.BAT; bits 2 and 3: the ZUZ
// drivers path; bits 4 and 5: the device.
void arrange(World& world, std::uint8_t choice, std::string_view config_sys, std::string_view autoexec_bat)
{
    constexpr const char* paths[] = {"C:\\CP10\\ZUZ", "D:\\RIZAVOD", "C:\\ZOZUZE.SYS\\DIR", "C:\\A"};
    constexpr int devices[] = {105, 219, 112, 301};
    world.sandbox.empty_folder("drive_c");
    if (!(choice & 1))
        world.sandbox.write("drive_c/CONFIG.SYS", config_sys);
    if (!(choice & 2))
        world.sandbox.write("drive_c/AUTOEXEC.BAT", autoexec_bat);
    zuz::InstallSettings& settings = world.session.settings;
    settings = zuz::default_settings();
    settings.zuz_path = paths[(choice >> 2) & 3];
    zuz::set_device_from_catalogue(settings, devices[(choice >> 4) & 3]);
    world.machine.dos.change_directory("C:\\");
}

// The file's lines up to any 0x1A byte, without their line ends; nothing
// when it cannot be read.
std::optional<Lines> text_lines(zuz::platform::Dos& dos, std::string_view path)
{
    zuz::platform::OpenResult opened = dos.open(path, zuz::platform::FileMode::read_binary);
    if (!opened.ok())
        return std::nullopt;
    std::string text;
    for (int byte = opened.file.read_byte(); byte >= 0 && byte != 0x1a; byte = opened.file.read_byte())
        text += static_cast<char>(byte);
    opened.file.close();
    Lines lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return lines;
}

std::string lower(std::string_view text) { return zuz::platform::ascii_lower(text); }

bool sets_rizavod(std::string_view line)
{
    const std::string text = lower(line);
    std::size_t at = text.find_first_not_of(" \t");
    if (at != std::string::npos && text[at] == '@')
        at = text.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos || text.compare(at, 3, "set") != 0)
        return false;
    at += 3;
    const std::size_t name = text.find_first_not_of(" \t", at);
    if (name == at || name == std::string::npos || text.compare(name, 7, "rizavod") != 0)
        return false;
    const std::size_t equals = text.find_first_not_of(" \t", name + 7);
    return equals != std::string::npos && text[equals] == '=';
}

// Whether `kept` stands in `lines` in its order.
bool in_order(const Lines& kept, const Lines& lines)
{
    std::size_t next = 0;
    for (const std::string& line : lines)
        if (next < kept.size() && line == kept[next])
            ++next;
    return next == kept.size();
}

Lines users_autoexec_lines(const Lines& old)
{
    Lines kept;
    for (const std::string& line : old)
        if (!sets_rizavod(line))
            kept.push_back(line);
    return kept;
}

Lines users_config_lines(const Lines& old)
{
    std::optional<std::size_t> base;
    for (std::size_t i = 0; i < old.size(); ++i)
        if (zuz::is_base_driver_line(old[i]))
            base = i;
    const bool device_before = base && *base > 0 && zuz::is_zuz_device_line(old[*base - 1]);
    Lines kept;
    for (std::size_t i = 0; i < old.size(); ++i)
        if (!base || (i != *base && !(device_before && i + 1 == *base)))
            kept.push_back(old[i]);
    return kept;
}

void check_survivors(World& world, std::string_view path, Lines (*users_lines)(const Lines&),
                     const std::optional<Lines>& old)
{
    if (!old)
        return;
    const std::optional<Lines> now = text_lines(world.machine.dos, path);
    check(now.has_value(), "an updated start-up file can be read", path);
    check(in_order(users_lines(*old), *now), "every line that is not the installer's survives", path);
}

// As Complete Installation runs them: never for a device without a driver
// file of its own, for which no file is changed.
void update(World& world)
{
    if (world.session.settings.driver_name.empty())
        return;
    zuz::update_config_sys(world.session);
    zuz::update_autoexec(world.session);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto input = zuz::fuzz::choice_and_bytes(data, size);
    if (!input)
        return 0;
    static World world;
    const auto [config_sys, autoexec_bat] = zuz::fuzz::split_at(input->rest, "\xFF\xFE");
    arrange(world, input->choice, config_sys, autoexec_bat);
    zuz::platform::Dos& dos = world.machine.dos;
    const std::optional<Lines> old_config = text_lines(dos, "C:\\CONFIG.SYS");
    const std::optional<Lines> old_autoexec = text_lines(dos, "C:\\AUTOEXEC.BAT");

    update(world);
    check_survivors(world, "C:\\CONFIG.SYS", users_config_lines, old_config);
    check_survivors(world, "C:\\AUTOEXEC.BAT", users_autoexec_lines, old_autoexec);
    const std::optional<Lines> config_once = text_lines(dos, "C:\\CONFIG.SYS");
    const std::optional<Lines> autoexec_once = text_lines(dos, "C:\\AUTOEXEC.BAT");

    update(world);
    check(text_lines(dos, "C:\\CONFIG.SYS") == config_once, "updating CONFIG.SYS twice equals once");
    check(text_lines(dos, "C:\\AUTOEXEC.BAT") == autoexec_once, "updating AUTOEXEC.BAT twice equals once");
    for (const auto& [name, what] : world.sandbox.snapshot("drive_c"))
        check(name == "CONFIG.SYS" || name == "AUTOEXEC.BAT", "only the start-up files are left on the drive", name);
    return 0;
}
