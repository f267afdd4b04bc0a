/*
 * Checks the rules for DOS names, devices and paths as text, with tables of inputs and expected
 * results and no drive or host behind them. A path takes two steps: split_drive takes off the
 * letter, then resolve applies the rest to a current directory given as a list of components.
 * full_path goes the other way, from drive number and components to text.
 */
#include "platform/dos/dos_path.h"

#include <gtest/gtest.h>

namespace zuz::platform::dos_path {
namespace {

struct NameCase {
    std::string_view typed;
    std::optional<std::string> stored;
};

TEST(DosName, is_upper_cased_and_cut_to_eight_dot_three)
{
    // Long parts are cut, not refused: verylongname.text keeps eight and three characters and
    // becomes VERYLONG.TEX. Spaces at the end of either part are dropped while inner ones stay. No
    // value means the name is refused, as for an empty base, a second dot or a byte outside ASCII.
    const NameCase cases[] = {
        {"autoexec.bat", "AUTOEXEC.BAT"},
        {"Config.Sys", "CONFIG.SYS"},
        {"verylongname.text", "VERYLONG.TEX"},
        {"zuz", "ZUZ"},
        {"readme.", "README"},
        {"a b", "A B"},
        {"name  .ext ", "NAME.EXT"},
        {"CLOCK$", "CLOCK$"},
        {"x~1.$$$", "X~1.$$$"},
        {"", std::nullopt},
        {".profile", std::nullopt},
        {"a.b.c", std::nullopt},
        {"   ", std::nullopt},
        {"what?", std::nullopt},
        {"star*", std::nullopt},
        {"a+b", std::nullopt},
        {"a,b", std::nullopt},
        {"c:d", std::nullopt},
        {"a;b", std::nullopt},
        {"<in", std::nullopt},
        {"out>", std::nullopt},
        {"a=b", std::nullopt},
        {"[x]", std::nullopt},
        {"pipe|", std::nullopt},
        {"quo\"te", std::nullopt},
        {"tab\there", std::nullopt},
        {"caf\xc3\xa9", std::nullopt},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(dos_name(c.typed), c.stored) << '"' << c.typed << '"';
}

TEST(DosName, devices_are_known_in_any_case_of_extension)
{
    EXPECT_EQ(device_of("NUL"), Device::null);
    EXPECT_EQ(device_of("NUL.TXT"), Device::null);
    // The extension plays no part, so LPT3.DOC is still a device, but the base must match in full:
    // NULL and CO below are ordinary names.
    for (std::string_view name : {"CON", "PRN", "AUX", "LPT1", "LPT3.DOC", "COM1", "COM4", "CLOCK$"})
        EXPECT_EQ(device_of(name), Device::character) << name;
    for (std::string_view name : {"NULL", "LPT4", "COM5", "CONFIG.SYS", "AUTOEXEC.BAT", "CO"})
        EXPECT_EQ(device_of(name), Device::none) << name;
}

// No drive means the path names none. For the components, an empty list is the root, while no
// value means that the path is refused.
struct PathCase {
    std::string_view path;
    std::optional<int> drive;
    std::optional<std::vector<std::string>> components;
};

TEST(DosPath, resolves_as_text_before_any_host_call)
{
    const std::vector<std::string> current = {"CP10", "ZUZ"};
    using V = std::vector<std::string>;
    const PathCase cases[] = {
        {"C:\\", 2, V{}},
        {"a:\\drivers", 0, V{"DRIVERS"}},
        {"\\", std::nullopt, V{}},
        {"", std::nullopt, current},
        {".", std::nullopt, current},
        {"..", std::nullopt, V{"CP10"}},
        {"..\\..\\..\\..", std::nullopt, V{}},
        {"C:\\..\\..\\etc\\passwd", 2, V{"ETC", "PASSWD"}},
        {"/etc/passwd", std::nullopt, V{"ETC", "PASSWD"}},
        {"C:CGI.CFG", 2, V{"CP10", "ZUZ", "CGI.CFG"}},
        {"sub/./file.txt", std::nullopt, V{"CP10", "ZUZ", "SUB", "FILE.TXT"}},
        {"C:\\CP10\\\\ZUZ\\", 2, V{"CP10", "ZUZ"}},
        {"C:\\programfiles\\longextension.html", 2, V{"PROGRAMF", "LONGEXTE.HTM"}},
        {"C:\\a?b", 2, std::nullopt},
        {"C:\\x\\...", 2, std::nullopt},
        {"1:\\x", std::nullopt, std::nullopt},
    };
    for (const PathCase& c : cases) {
        const DrivePrefix prefix = split_drive(c.path);
        EXPECT_EQ(prefix.drive, c.drive) << c.path;
        // The same current directory is used whatever the letter, since resolve is not told the
        // drive.
        EXPECT_EQ(resolve(prefix.rest, current), c.components) << c.path;
    }
}

TEST(DosPath, full_path_carries_the_drive_letter)
{
    // Drives count from A as 0, so 2 is C. The root keeps its backslash; longer paths do not end
    // in one.
    EXPECT_EQ(full_path(2, {}), "C:\\");
    EXPECT_EQ(full_path(0, {"CP10", "ZUZ"}), "A:\\CP10\\ZUZ");
}

}  // namespace
}  // namespace zuz::platform::dos_path
