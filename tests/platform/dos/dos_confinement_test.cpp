// DOS paths against a real drive folder: case, 8.3, separators, "..",
// refused characters, devices, and symbolic links that point out of the
// drive. Nothing outside the drive folder may be created, read or deleted.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/dos/dos.h"
#include "support/test_machine.h"

namespace zuz::platform {
namespace {

using testing::TestMachine;

// C: holds autoexec.bat (lower case on the host), Cp10/zuz, a link "escape"
// to a folder outside the drive and a link "passwd" to a file outside it.
struct DosPaths : ::testing::Test {
    // Answering fail makes a critical error come back as fail_on_critical_error, and the count
    // lets a test tell such errors from plain refusals.
    DosPaths()
    {
        dos().set_critical_error_handler([this](std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t) {
            ++critical_errors;
            return CriticalAction::fail;
        });
        t.write_host_file('C', "autoexec.bat", "@ECHO OFF\r\n");
        t.make_host_directory('C', "Cp10/zuz");
        // The folder lies beside the drive folder, so a ".." that climbed above the drive's root
        // would reach it.
        outside = t.temp_root + "/outside";
        std::filesystem::create_directory(outside);
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // any test runs.
        std::ofstream(outside + "/secret") << "keep";
        std::filesystem::create_directory_symlink(outside, t.host_path('C', "escape"));
        std::filesystem::create_symlink(outside + "/secret", t.host_path('C', "passwd"));
    }

    Dos& dos() { return t.machine.dos; }

    // Directory iteration has no fixed order, so the names are sorted before they are compared.
    std::vector<std::string> outside_entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(outside))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Gives paths relative to the drive folder, such as "Cp10/zuz". The recursive iterator does
    // not follow directory links by default, so "escape" is listed but nothing behind it. Sorting
    // goes by byte value, which puts upper case before lower case.
    std::vector<std::string> drive_entries() const
    {
        std::vector<std::string> names;
        const std::string root = t.host_path('C') + "/";
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
            names.push_back(entry.path().string().substr(root.size()));
        std::sort(names.begin(), names.end());
        return names;
    }

    TestMachine t;
    std::string outside;
    int critical_errors = 0;
};

struct ReadCase {
    std::string_view path;
    DosError error;
};

TEST_F(DosPaths, finds_existing_entries_without_regard_to_case)
{
    // A ".." at the root stays at the root. A link out of the drive is refused in two ways: as the
    // last name it gives access_denied, as a folder on the way path_not_found.
    const ReadCase cases[] = {
        {"C:\\AUTOEXEC.BAT", DosError::none},
        {"c:/autoexec.bat", DosError::none},
        {"C:\\CP10\\..\\AutoExec.Bat", DosError::none},
        {"C:\\..\\..\\..\\AUTOEXEC.BAT", DosError::none},
        {"\\.\\autoexec.bat", DosError::none},
        {"C:\\AUTOEXECUTE.BATCH", DosError::none},  // cut to AUTOEXEC.BAT
        {"C:\\CP10", DosError::access_denied},      // a directory
        {"C:\\CP10\\ZUZ\\NOFILE", DosError::file_not_found},
        {"C:\\NODIR\\FILE", DosError::path_not_found},
        {"C:\\AUTO?.BAT", DosError::path_not_found},
        {"C:\\PASSWD", DosError::access_denied},  // a link out of the drive
        {"C:\\ESCAPE\\SECRET", DosError::path_not_found},
        {"/etc/passwd", DosError::path_not_found},  // only DOS names on C:
        {"C:\\NUL", DosError::none},
    };
    for (const ReadCase& c : cases) {
        OpenResult opened = dos().open(c.path, FileMode::read_binary);
        EXPECT_EQ(opened.error, c.error) << c.path;
        // Apart from NUL, which has no contents to check, each path that opens must lead to
        // autoexec.bat, whose first byte is '@'.
        if (c.path.find("NUL") == std::string_view::npos && opened.ok()) {
            EXPECT_EQ(opened.file.read_byte(), '@') << c.path;
        }
    }
    EXPECT_EQ(dos().change_directory("c:\\cp10\\ZUZ"), DosError::none);
    // The current directory is told in upper case, although the host folder is named Cp10/zuz.
    EXPECT_EQ(dos().current_directory(), "C:\\CP10\\ZUZ");
    EXPECT_EQ(dos().change_directory("C:\\ESCAPE"), DosError::path_not_found);
    // Refused paths are plain errors and never reach the critical error handler.
    EXPECT_EQ(critical_errors, 0);
}

// An empty host_name means that the drive folder gains nothing, even where the open succeeds, as
// with NUL.TXT.
struct CreateCase {
    std::string_view path;
    DosError error;
    std::string_view host_name;  // what appears in the drive folder
};

TEST_F(DosPaths, creates_new_names_in_upper_case_cut_to_eight_dot_three)
{
    // The base is cut to eight characters and the extension to three: verylongname.text becomes
    // VERYLONG.TEX. Folders that exist keep their host spelling, hence Cp10/zuz/CGI.CFG. A device
    // name stays a device with an extension or inside a folder.
    const CreateCase cases[] = {
        {"C:\\newfile.txt", DosError::none, "NEWFILE.TXT"},
        {"c:/cp10/zuz/cgi.cfg", DosError::none, "Cp10/zuz/CGI.CFG"},
        {"C:\\verylongname.text", DosError::none, "VERYLONG.TEX"},
        {"C:\\..\\..\\up.txt", DosError::none, "UP.TXT"},
        {"C:\\a?b", DosError::path_not_found, ""},
        {"C:\\a*b", DosError::path_not_found, ""},
        {"C:\\a|b", DosError::path_not_found, ""},
        {"C:\\NUL.TXT", DosError::none, ""},
        {"C:\\CP10\\LPT1", DosError::fail_on_critical_error, ""},
        {"C:\\PRN.TXT", DosError::fail_on_critical_error, ""},
        {"C:\\ESCAPE\\NEW", DosError::path_not_found, ""},
        {"C:\\PASSWD", DosError::access_denied, ""},
    };
    for (const CreateCase& c : cases) {
        OpenResult opened = dos().open(c.path, FileMode::write_text);
        EXPECT_EQ(opened.error, c.error) << c.path;
        if (opened.ok()) {
            EXPECT_EQ(opened.file.write("x"), DosError::none) << c.path;
            EXPECT_EQ(opened.file.close(), DosError::none) << c.path;
        }
        if (!c.host_name.empty()) {
            EXPECT_EQ(t.read_host_file('C', c.host_name), "x") << c.path;
        }
    }
    // The full listing also catches what the single checks cannot: a file made for a refused name
    // or for a device, or a link that was replaced or removed by name.
    EXPECT_EQ(drive_entries(), (std::vector<std::string>{"Cp10", "Cp10/zuz", "Cp10/zuz/CGI.CFG", "NEWFILE.TXT",
                                                         "UP.TXT", "VERYLONG.TEX", "autoexec.bat", "escape",
                                                         "passwd"}));
    // One each for LPT1 and PRN.TXT; the other refusals raise none.
    EXPECT_EQ(critical_errors, 2);
    EXPECT_EQ(dos().make_directory("C:\\newdir.long"), DosError::none);
    EXPECT_TRUE(t.host_exists('C', "NEWDIR.LON"));
    // The name exists by now, made by the longer spelling above, so making it again is refused.
    EXPECT_EQ(dos().make_directory("C:\\NEWDIR.LON"), DosError::access_denied);
    EXPECT_EQ(dos().make_directory("C:\\CON"), DosError::access_denied);
}

TEST_F(DosPaths, nothing_outside_the_drive_can_be_created_read_or_deleted)
{
    // One attempt spells the outside file by its host path, which needs the name of this run's
    // temporary folder.
    const std::string parent_name = std::filesystem::path(t.temp_root).filename().string();
    const std::string attempts[] = {
        "C:\\ESCAPE\\SECRET", "C:\\escape\\x", "C:\\..\\outside\\secret", "..\\..\\outside\\x",
        "C:\\..\\drive_c\\..\\outside\\secret", "/tmp/" + parent_name + "/outside/secret",
        "C:\\PASSWD",
    };
    // Each path goes through every operation, and the outside folder is listed after each path so
    // that a failure names the path that caused it.
    for (const std::string& path : attempts) {
        EXPECT_FALSE(dos().open(path, FileMode::read_text).ok()) << path;
        EXPECT_FALSE(dos().open(path, FileMode::write_binary).ok()) << path;
        EXPECT_NE(dos().remove_file(path), DosError::none) << path;
        EXPECT_NE(dos().make_directory(path), DosError::none) << path;
        // The refused replacement must also leave its source in place, which is checked after the
        // loop.
        EXPECT_NE(dos().replace_file("C:\\AUTOEXEC.BAT", path), DosError::none) << path;
        EXPECT_EQ(outside_entries(), std::vector<std::string>{"secret"}) << path;
    }
    // The listing shows names alone; reading the file shows that its contents were not
    // overwritten.
    std::ifstream secret(outside + "/secret");
    std::string text;
    secret >> text;
    EXPECT_EQ(text, "keep");
    // is_symlink looks at the link itself, so a plain file written in its place would fail here.
    EXPECT_TRUE(std::filesystem::is_symlink(t.host_path('C', "passwd")));
    EXPECT_TRUE(t.host_exists('C', "autoexec.bat"));
    // Climbing above the root is no error for a change of directory; it ends at the root.
    EXPECT_EQ(dos().change_directory("..\\..\\.."), DosError::none);
    EXPECT_EQ(dos().current_directory(), "C:\\");
}

}  // namespace
}  // namespace zuz::platform
