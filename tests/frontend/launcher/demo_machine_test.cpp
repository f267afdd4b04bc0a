#include "frontend/launcher/demo_machine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "catalogue/catalogue.h"
#include "support/temporary_folder.h"

namespace zuz::frontend {
namespace {

namespace fs = std::filesystem;
using platform::DriveKind;

using testing::TemporaryFolder;

// The lambda keeps its own copy of the value, and the pointer it returns points into that copy, so
// it is valid only as long as the lookup that gave it.
EnvironmentLookup tmpdir(const std::string& value)
{
    return [value](const char* name) -> const char* {
        return std::string_view(name) == "TMPDIR" ? value.c_str() : nullptr;
    };
}

std::string read_file(const fs::path& path)
{
    // Binary mode keeps CR LF as it is on every host, which the comparisons below rely on. A file
    // that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::set<std::string> names_in(const fs::path& folder)
{
    // A directory is listed in no fixed order; the set makes the result comparable. Subfolders are
    // named but not entered.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

TEST(DemoMachine, a_new_folder_under_tmpdir_holds_both_drives)
{
    TemporaryFolder temp;
    const DemoMachine first = make_demo_machine(tmpdir(temp.path()));
    const DemoMachine second = make_demo_machine(tmpdir(temp.path()));
    // The checks on the folder make sense only for a machine that was made, since a failed one has
    // an empty folder name and no drives.
    ASSERT_EQ(first.error, "");
    ASSERT_EQ(second.error, "");

    EXPECT_NE(first.folder, second.folder);
    // temp.path() ends with a slash, which the folder's name does not repeat.
    EXPECT_TRUE(first.folder.starts_with(temp.path() + "zuz-demo.")) << first.folder;
    EXPECT_EQ(names_in(first.folder), (std::set<std::string>{"drive_a", "drive_c"}));
    // Must stop the test when it fails, because the lines below index both drives.
    ASSERT_EQ(first.drives.size(), 2U);
    EXPECT_EQ(first.drives[0].letter, 'A');
    EXPECT_EQ(first.drives[0].kind, DriveKind::diskette);
    EXPECT_EQ(first.drives[0].host_folder, first.folder + "/drive_a");
    EXPECT_EQ(first.drives[1].letter, 'C');
    EXPECT_EQ(first.drives[1].kind, DriveKind::fixed);
    EXPECT_EQ(first.drives[1].host_folder, first.folder + "/drive_c");
}

TEST(DemoMachine, drive_c_holds_typical_start_up_files)
{
    TemporaryFolder temp;
    const DemoMachine demo = make_demo_machine(tmpdir(temp.path()));
    ASSERT_EQ(demo.error, "");
    const fs::path c = fs::path(demo.folder) / "drive_c";
    EXPECT_EQ(names_in(c), (std::set<std::string>{"AUTOEXEC.BAT", "CONFIG.SYS"}));
    EXPECT_EQ(read_file(c / "CONFIG.SYS"), "DEVICE=C:\\DOS\\HIMEM.SYS\r\nDOS=HIGH\r\nFILES=30\r\nBUFFERS=20\r\n");
    EXPECT_EQ(read_file(c / "AUTOEXEC.BAT"), "@ECHO OFF\r\nPROMPT $P$G\r\nPATH C:\\DOS;C:\\\r\n");
}

TEST(DemoMachine, the_sample_disk_has_a_stand_in_for_every_driver_file)
{
    TemporaryFolder temp;
    const DemoMachine demo = make_demo_machine(tmpdir(temp.path()));
    ASSERT_EQ(demo.error, "");
    // ZOZUZE.SYS is added by hand and the rest is gathered from the catalogue, so a driver added
    // to classes 1 to 3 needs its file on the sample disk too. Entries without a driver name need
    // none, and a name shared by several entries counts once.
    std::set<std::string> expected{"ZOZUZE.SYS"};
    for (int class_number = 1; class_number <= 3; ++class_number)
        for (const DeviceEntry& entry : device_class_entries(class_number))
            if (!entry.driver_name.empty())
                expected.insert(std::string(entry.driver_name) + ".SYS");
    const fs::path a = fs::path(demo.folder) / "drive_a";
    EXPECT_EQ(names_in(a), expected);
    // Guards the expected set itself: were the catalogue to yield no drivers, the comparison above
    // could pass with ZOZUZE.SYS alone.
    EXPECT_TRUE(expected.contains("HPGLPLTR.SYS"));
    for (const std::string& name : expected) {
        const std::string text = read_file(a / name);
        EXPECT_TRUE(text.starts_with(name + ": a stand-in file made for the zuz-install demonstration.\r\n")) << name;
    }
}

TEST(DemoMachine, a_folder_that_cannot_be_made_is_an_error_that_leaves_nothing)
{
    TemporaryFolder temp;
    // The temporary folder exists but its subfolder missing was never made, so the demo folder has
    // no parent to stand in.
    const DemoMachine demo = make_demo_machine(tmpdir(temp.path("missing")));
    EXPECT_NE(demo.error.find("cannot make a folder for the demo machine in " + temp.path("missing") +
                              ": No such file or directory"),
              std::string::npos)
        << demo.error;
    EXPECT_EQ(demo.folder, "");
    EXPECT_TRUE(demo.drives.empty());
    // The parent is still empty, so the failed attempt did not make the missing folder on its way
    // either.
    EXPECT_TRUE(names_in(temp.path()).empty());
}

TEST(DemoMachine, plans_its_own_drives)
{
    LauncherOptions options;
    options.demo = true;
    const DrivePlan plan = plan_drives(options, tmpdir("/t"));
    EXPECT_EQ(plan.error, "");
    ASSERT_EQ(plan.drives.size(), 2U);
    EXPECT_EQ(plan.drives[0].kind, DriveKind::diskette);

    // The demo option is still set, and its drives are A: and C:, so a start directory on D: must
    // be turned down.
    options.start_dir = "D:\\";
    EXPECT_NE(plan_drives(options, tmpdir("/t")).error.find("drive D: is not mapped"), std::string::npos);
}

}  // namespace
}  // namespace zuz::frontend
