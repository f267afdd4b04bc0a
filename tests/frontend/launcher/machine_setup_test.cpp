/*
 * Follows a launcher's drives from the options or the environment to a DOS machine that runs on
 * them. plan_drives picks the mappings, prepare_drive_folders checks the host side without making
 * anything, and assemble_drives mounts them and enters the start directory; each step reports its
 * failure as a text that is empty on success. The environment is passed in as a lookup function,
 * so the tests do not depend on the variables of the process. Most of the work is done on real
 * temporary folders, because the main rule concerns what appears on the host and when: a per-user
 * drive folder is made by the first write and not before.
 */
#include "frontend/launcher/machine_setup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "platform/host/host_file_system.h"
#include "platform/pc/screen.h"
#include "support/faulty_file_system.h"
#include "support/temporary_folder.h"

namespace zuz::frontend {
namespace {

namespace fs = std::filesystem;
using platform::DriveKind;

using testing::TemporaryFolder;

// Stands in for the process environment. A variable that is not in the map gives a null pointer,
// and one set to nothing gives an empty string; the error texts tell these two apart.
EnvironmentLookup environment(std::map<std::string, std::string> values)
{
    // The map is moved into the closure, since a reference to the parameter would dangle once this
    // function returns. The pointers handed out point into that map and hold only as long as the
    // closure that owns it.
    return [values = std::move(values)](const char* name) -> const char* {
        const auto found = values.find(name);
        return found == values.end() ? nullptr : found->second.c_str();
    };
}

TEST(MachineSetup, PerUserMachineFolders)
{
    struct Case {
        std::map<std::string, std::string> variables;
        std::string base;  // empty: no folder can be found
    };
    // An XDG_DATA_HOME that is empty or relative is treated as if it were not set, and HOME
    // decides instead. With HOME at /home/u the base becomes /home/u/.local/share/zuz-install.
    const Case cases[] = {
        {{{"XDG_DATA_HOME", "/data"}, {"HOME", "/home/u"}}, "/data/zuz-install"},
        {{{"HOME", "/home/u"}}, "/home/u/.local/share/zuz-install"},
        {{{"XDG_DATA_HOME", ""}, {"HOME", "/home/u"}}, "/home/u/.local/share/zuz-install"},
        {{{"XDG_DATA_HOME", "relative"}, {"HOME", "/home/u"}}, "/home/u/.local/share/zuz-install"},
        {{}, ""},
    };
    for (const Case& c : cases) {
        const DrivePlan plan = plan_drives(LauncherOptions{}, environment(c.variables));
        if (c.base.empty()) {
            // Without a base folder the user has to name the drives, so the message must mention
            // the option for that. There are no drives to look at afterwards.
            EXPECT_NE(plan.error.find("--drive"), std::string::npos) << plan.error;
            continue;
        }
        ASSERT_EQ(plan.error, "");
        ASSERT_EQ(plan.drives.size(), 2u);
        EXPECT_EQ(plan.drives[0].letter, 'A');
        EXPECT_EQ(plan.drives[0].host_folder, c.base + "/drive_a");
        EXPECT_EQ(plan.drives[0].kind, DriveKind::diskette);
        EXPECT_EQ(plan.drives[1].letter, 'C');
        EXPECT_EQ(plan.drives[1].host_folder, c.base + "/drive_c");
        // This mark is what lets C: be missing on the host until something is written to it.
        EXPECT_EQ(plan.drives[1].creation, FolderCreation::create);
    }
}

TEST(MachineSetup, StartDirectoryMustBeOnAMappedDrive)
{
    LauncherOptions options;
    options.drives.push_back({'D', "/d", DriveKind::fixed, FolderCreation::must_exist});
    options.drives.push_back({'A', "/a", DriveKind::diskette, FolderCreation::must_exist});
    // The drives that are mapped are named, in the order given.
    EXPECT_EQ(plan_drives(options, environment({})).error,
              "the start directory C:\\: drive C: is not mapped; the drives are D:, A: (give --start-dir)");
    options.start_dir = "E:\\";
    EXPECT_NE(plan_drives(options, environment({})).error.find("--start-dir E:\\: drive E: is not mapped"),
              std::string::npos);
    // Only the drive is checked at this point. Whether D:\WORK exists is found out by
    // assemble_drives, once the drives are mounted.
    options.start_dir = "D:\\WORK";
    EXPECT_EQ(plan_drives(options, environment({})).error, "");
}

TEST(MachineSetup, PreparingTheFoldersMakesNothing)
{
    TemporaryFolder temp;
    // The stream is a temporary, closed at the end of the statement, so the file is complete on
    // disk before it is looked at.
    std::ofstream(temp.path("plain-file")) << "x";
    // Both paths are missing and both are accepted, for different reasons: a diskette drive may
    // stand empty although it is marked must_exist, and the fixed drive is marked as one to be
    // created.
    const std::vector<DriveMapping> fine = {
        {'A', temp.path("no-disk"), DriveKind::diskette, FolderCreation::must_exist},
        {'C', temp.path("made/drive_c"), DriveKind::fixed, FolderCreation::create},
    };
    EXPECT_EQ(prepare_drive_folders(fine), "");
    EXPECT_FALSE(fs::exists(temp.path("made")));
    EXPECT_FALSE(fs::exists(temp.path("no-disk")));

    const std::vector<DriveMapping> missing = {{'D', temp.path("gone"), DriveKind::fixed, FolderCreation::must_exist}};
    EXPECT_NE(prepare_drive_folders(missing).find("does not exist"), std::string::npos);
    EXPECT_FALSE(fs::exists(temp.path("gone")));
    // A FIFO exists but is neither a folder nor a regular file, so it can be neither a drive's
    // folder nor its image. Were it not made, the check below would meet a missing path and fail
    // for the wrong reason.
    ASSERT_EQ(::mkfifo(temp.path("fifo").c_str(), 0600), 0);
    const std::vector<DriveMapping> fifo = {{'D', temp.path("fifo"), DriveKind::fixed, FolderCreation::must_exist}};
    EXPECT_NE(prepare_drive_folders(fifo).find("is not a folder"), std::string::npos);
    // A regular file named for a drive is a disk image, which the mount
    // checks; the per-user drive, which the installer makes, is no image.
    const std::vector<DriveMapping> file = {
        {'D', temp.path("plain-file"), DriveKind::fixed, FolderCreation::must_exist}};
    EXPECT_EQ(prepare_drive_folders(file), "");
    // The same regular file passes as a must_exist drive and is refused here: the creation mark
    // alone makes the difference.
    const std::vector<DriveMapping> made = {{'D', temp.path("plain-file"), DriveKind::fixed, FolderCreation::create}};
    EXPECT_NE(prepare_drive_folders(made).find("is not a folder"), std::string::npos);
}

TEST(MachineSetup, ImagePathsAreToldFromFolders)
{
    TemporaryFolder temp;
    std::ofstream(temp.path("disk.img")) << "x";
    std::ofstream(temp.path("hd")) << "x";
    // An existing folder whose name happens to end like a partition number; it has to stay a
    // folder and must not be read as partition 2 of "folder".
    fs::create_directories(temp.path("folder@2"));
    struct Case {
        std::string path;
        DriveKind kind;
        bool image;
        std::string file;
        // Stays 0 when the path names no partition, which is why "@0" cannot be used to name one.
        int partition;
    };
    // A partition number is plain digits without a leading zero: 123 is taken, while "05", "1000",
    // "5x" and nothing at all are not. For a diskette that is missing, the extension decides, in
    // either case of letters, so later.IMA is an image and later is not. A fixed drive's image has
    // to be there already.
    const Case cases[] = {
        {temp.path("disk.img"), DriveKind::fixed, true, temp.path("disk.img"), 0},
        {temp.path("hd@3"), DriveKind::fixed, true, temp.path("hd"), 3},
        // Logical drives are numbered from 5.
        {temp.path("hd@5"), DriveKind::fixed, true, temp.path("hd"), 5},
        {temp.path("hd@123"), DriveKind::fixed, true, temp.path("hd"), 123},
        {temp.path("hd@0"), DriveKind::fixed, false, "", 0},
        {temp.path("hd@05"), DriveKind::fixed, false, "", 0},
        {temp.path("hd@1000"), DriveKind::fixed, false, "", 0},
        {temp.path("hd@"), DriveKind::fixed, false, "", 0},
        {temp.path("hd@5x"), DriveKind::fixed, false, "", 0},
        {temp.path("folder@2"), DriveKind::fixed, false, "", 0},
        // A diskette image may be missing while its disk is out.
        {temp.path("later.IMA"), DriveKind::diskette, true, temp.path("later.IMA"), 0},
        {temp.path("later"), DriveKind::diskette, false, "", 0},
        {temp.path("later.img"), DriveKind::fixed, false, "", 0},
    };
    for (const Case& c : cases) {
        const std::optional<ImageSource> source = image_source({'C', c.path, c.kind, FolderCreation::must_exist});
        // This must hold before the details are compared; the test of source below then skips the
        // paths that are no image.
        ASSERT_EQ(source.has_value(), c.image) << c.path;
        if (source) {
            EXPECT_EQ(source->file, c.file) << c.path;
            EXPECT_EQ(source->partition, c.partition) << c.path;
        }
    }
    // Telling an image from a folder does not look into it. The one-byte disk.img passed above as
    // an image, and only mounting it finds that it holds no volume.
    platform::Screen screen;
    platform::PosixFileSystem host;
    platform::Dos dos(screen, host);
    EXPECT_EQ(assemble_drives(dos, {{'C', temp.path("disk.img"), DriveKind::fixed, FolderCreation::must_exist}}, "C:\\"),
              "cannot use " + temp.path("disk.img") + " as drive C: it is too short to hold a FAT volume");
}

// A diskette drive's image that is there but cannot be used is told at
// start in the line a fixed drive's gets; one not there yet, a usable one
// and a fixed drive's are not.
TEST(MachineSetup, RefusedDisketteImagesAreToldAsFixedOnesAre)
{
    TemporaryFolder temp;
    std::ofstream(temp.path("short.img")) << "x";
    std::string diskette(1474560, '\0');
    const unsigned char boot[] = {0xEB, 0x3C, 0x90, 'M', 'S', 'D', 'O', 'S', '5', '.', '0', 0x00, 0x02, 1, 1, 0,
                                  2, 224, 0, 0x40, 0x0B, 0xF0, 9, 0};
    // Writes over the start of the image with a piece of the same length, so its size stays as it
    // was. The length is passed explicitly because the table holds zero bytes, at which a plain C
    // string would end.
    diskette.replace(0, sizeof boot, reinterpret_cast<const char*>(boot), sizeof boot);
    diskette[510] = '\x55';
    diskette[511] = '\xAA';
    std::ofstream(temp.path("good.img"), std::ios::binary) << diskette;
    // Only A: and E: are to be reported. B: has no image yet, D: is usable, and C: is a fixed
    // drive, whose trouble is told when it is mounted.
    const std::vector<DriveMapping> drives = {
        {'A', temp.path("short.img"), DriveKind::diskette, FolderCreation::must_exist},
        {'B', temp.path("later.img"), DriveKind::diskette, FolderCreation::must_exist},
        {'D', temp.path("good.img"), DriveKind::diskette, FolderCreation::must_exist},
        {'E', temp.path("short.img@5"), DriveKind::diskette, FolderCreation::must_exist},
        {'C', temp.path("short.img"), DriveKind::fixed, FolderCreation::must_exist},
    };
    platform::PosixFileSystem host;
    const std::string refused = " it is too short to hold a FAT volume";
    // The messages come in the order of the drives. The one for E: names the file without its
    // "@5", since the file itself is at fault and not the partition.
    EXPECT_EQ(refused_diskette_images(host, drives),
              (std::vector<std::string>{"cannot use " + temp.path("short.img") + " as drive A:" + refused,
                                        "cannot use " + temp.path("short.img") + " as drive E:" + refused}));
    platform::Screen screen;
    platform::Dos dos(screen, host);
    // The last mapping is the fixed C: on the same short image; mounting it has to give the very
    // wording used for the diskettes.
    EXPECT_EQ(mount_drives(dos, {drives.back()}), "cannot use " + temp.path("short.img") + " as drive C:" + refused);
}

TEST(MachineSetup, TheDefaultDriveCIsMadeByTheFirstWrite)
{
    // Below a home that is there, and in a missing XDG_DATA_HOME, as the
    // base directory convention has it.
    for (const auto& [variable, drive_c] : {std::pair{"HOME", ".local/share/zuz-install/drive_c"},
                                            std::pair{"XDG_DATA_HOME", "data/zuz-install/drive_c"}}) {
        TemporaryFolder temp;
        // HOME is the temporary folder itself, which exists, while XDG_DATA_HOME names a "data"
        // folder inside it that does not. The second has to be made along with the rest.
        const std::string value = std::string_view(variable) == "HOME" ? temp.path() : temp.path("data");
        const DrivePlan plan = plan_drives(LauncherOptions{}, environment({{variable, value}}));
        ASSERT_EQ(plan.error, "");
        ASSERT_EQ(prepare_drive_folders(plan.drives), "");
        platform::Screen screen;
        platform::PosixFileSystem posix;
        // The power goes after the last call, keeping nothing unsynced.
        testing::FaultyFileSystem host(posix);
        host.fail(platform::HostCall::sync, 100000, testing::HostFault::power_cut);
        platform::Dos dos(screen, host);
        ASSERT_EQ(assemble_drives(dos, plan.drives, default_start_dir), "") << variable;
        // Read, the missing folder is an empty disk.
        EXPECT_EQ(dos.open("RADOVIVI.SET", platform::FileMode::read_text).error, platform::DosError::file_not_found);
        EXPECT_EQ(dos.change_directory("C:\\CP10"), platform::DosError::path_not_found);
        EXPECT_EQ(dos.remove_file("C:\\CONFIG.SYS"), platform::DosError::file_not_found);
        // NUL is a device, so opening it for writing succeeds but is no write to the disk and must
        // not bring the folder into being.
        EXPECT_EQ(dos.open("C:\\NUL", platform::FileMode::write_text).error, platform::DosError::none);
        // Counting the top level is enough: a folder made on the way to drive_c would show up here
        // as ".local" or "data".
        EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()), 0) << variable;

        // This first write makes the whole chain of missing folders down to drive_c, and then CP10
        // inside it.
        ASSERT_EQ(dos.make_directory("C:\\CP10"), platform::DosError::none) << variable;
        EXPECT_TRUE(fs::is_directory(temp.path(drive_c) + "/CP10")) << variable;
        platform::OpenResult file = dos.open("C:\\CP10\\A.TXT", platform::FileMode::write_text);
        ASSERT_TRUE(file.ok());
        file.file.write("a\n");
        // The file has to be closed without an error before the power is cut, because the check
        // that follows is about a file that was saved.
        EXPECT_EQ(file.file.close(), platform::DosError::none);
        EXPECT_TRUE(fs::is_regular_file(temp.path(drive_c) + "/CP10/A.TXT")) << variable;
        // Every folder made on the way is lasting with the file saved in it.
        host.cut_power_now();
        EXPECT_EQ(host.held_at_cut(), 0) << variable;
        EXPECT_TRUE(fs::is_regular_file(temp.path(drive_c) + "/CP10/A.TXT")) << variable << ", after a power cut";
    }
}

TEST(MachineSetup, AMissingHomeIsNeverMade)
{
    TemporaryFolder temp;
    const std::string home = temp.path("gone");
    // Planning only puts paths together and does not look at the host, so a missing home is no
    // error yet; prepare_drive_folders is the step that finds it.
    const DrivePlan plan = plan_drives(LauncherOptions{}, environment({{"HOME", home}}));
    ASSERT_EQ(plan.error, "");
    const std::string error = prepare_drive_folders(plan.drives);
    // The message names the home itself and not the drive folder far below it. This differs from a
    // missing XDG_DATA_HOME, which is accepted and made later.
    EXPECT_NE(error.find("the folder " + home + " does not exist"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(home));

    // A home that goes away during the run is not made by a write either.
    fs::create_directory(home);
    platform::Screen screen;
    platform::PosixFileSystem host;
    platform::Dos dos(screen, host);
    ASSERT_EQ(assemble_drives(dos, plan.drives, default_start_dir), "");
    // Removing works only on an empty folder, so this step also relies on the mount having left
    // nothing in the home.
    fs::remove(home);
    // The write fails with a DOS error and the missing home is not made again, though the folders
    // below an existing home would be.
    EXPECT_EQ(dos.make_directory("C:\\CP10"), platform::DosError::path_not_found);
    EXPECT_FALSE(fs::exists(home));
}

TEST(MachineSetup, VariablesThatNameNoPerUserFolderAreNamed)
{
    struct Case {
        std::map<std::string, std::string> variables;
        std::string_view error_part;
    };
    // Each variable is explained with its own reason: not set, empty, or not an absolute path. In
    // the last case the escape byte is shown as the four characters \x1B, so a control sequence in
    // a variable does not reach the terminal through the message.
    const Case cases[] = {
        {{}, "(neither XDG_DATA_HOME nor HOME is set)"},
        {{{"HOME", "relative/dir"}}, "(XDG_DATA_HOME is not set and HOME is relative/dir, not an absolute path)"},
        {{{"HOME", ""}}, "(XDG_DATA_HOME is not set and HOME is empty)"},
        {{{"XDG_DATA_HOME", "data"}}, "(XDG_DATA_HOME is data, not an absolute path and HOME is not set)"},
        {{{"HOME", "a\x1B[2Jb"}}, "HOME is a\\x1B[2Jb, not an absolute path"},
    };
    for (const Case& c : cases) {
        const DrivePlan plan = plan_drives(LauncherOptions{}, environment(c.variables));
        EXPECT_NE(plan.error.find(c.error_part), std::string::npos) << plan.error;
        // Whatever the reason, the message ends with the way out.
        EXPECT_NE(plan.error.find("; name the drives with --drive"), std::string::npos) << plan.error;
    }
}

TEST(MachineSetup, AMissingFolderWithAWordAfterACommaMayBeAMistypedSuffix)
{
    TemporaryFolder temp;
    // A real folder with a comma in its name: as it exists, nothing about its name is questioned.
    fs::create_directory(temp.path("a,b"));
    struct Case {
        std::string folder;
        std::string_view error_part;  // empty: the folder is fine
    };
    // ",flopy" is a word, so it may be a suffix that was mistyped. ",2" is not, and gets only the
    // plain message that the folder does not exist.
    const Case cases[] = {
        {temp.path("c,flopy"), ",flopy is not a known suffix"},
        {temp.path("c,2"), "does not exist"},
        {temp.path("a,b"), ""},
    };
    for (const Case& c : cases) {
        const std::string error = prepare_drive_folders({{'C', c.folder, DriveKind::fixed, FolderCreation::must_exist}});
        if (c.error_part.empty())
            EXPECT_EQ(error, "");
        else
            EXPECT_NE(error.find(c.error_part), std::string::npos) << error;
    }
    // The loop has shown only that the plain message is there; this makes sure that no hint about
    // a suffix comes with it.
    EXPECT_EQ(prepare_drive_folders({{'C', temp.path("c,2"), DriveKind::fixed, FolderCreation::must_exist}})
                  .find("suffix"),
              std::string::npos);
}

TEST(MachineSetup, ScriptDiskStepsNeedADisketteDrive)
{
    const std::vector<DriveMapping> drives = {
        {'A', "/a", DriveKind::diskette, FolderCreation::must_exist},
        {'C', "/c", DriveKind::fixed, FolderCreation::must_exist},
    };
    // The letter in a step may be in either case, and the plain key between the two steps needs no
    // drive.
    EXPECT_EQ(check_script_drives(parse_key_script("<Eject:a> 1 <Insert:A>").steps, drives), "");
    // The line comes from the script, where the step stands on the second line. A mapped fixed
    // drive and a letter that is not mapped at all, as B: below, are refused in the same words.
    EXPECT_EQ(check_script_drives(parse_key_script("1\n<Eject:C>").steps, drives),
              "line 2: <Eject:C>: drive C: is not a diskette drive");
    EXPECT_EQ(check_script_drives(parse_key_script("<Insert:B>").steps, drives),
              "line 1: <Insert:B>: drive B: is not a diskette drive");
}

TEST(MachineSetup, AssembledDrivesStartInTheStartDirectory)
{
    TemporaryFolder temp;
    // The host folder is in lower case while the start directory is C:\CP10: the name is found
    // without regard to case, and DOS reports it in upper case.
    fs::create_directories(temp.path("c/cp10"));
    fs::create_directories(temp.path("d"));
    const std::vector<DriveMapping> drives = {
        {'C', temp.path("c"), DriveKind::fixed, FolderCreation::must_exist},
        {'D', temp.path("d"), DriveKind::fixed, FolderCreation::must_exist},
    };
    struct Case {
        std::string_view start_dir;
        std::string error;
        // Counted from 0 for A:, so 2 is C: and 3 is D:. A value of -1 marks a case that fails and
        // leaves no current directory to compare.
        int drive;
        std::string directory;
    };
    const Case cases[] = {
        {"C:\\", "", 2, "C:\\"},
        {"C:\\CP10", "", 2, "C:\\CP10"},
        {"D:\\", "", 3, "D:\\"},
        {"C:\\NOWHERE", "the start directory C:\\NOWHERE does not exist", -1, ""},
    };
    for (const Case& c : cases) {
        // Each case gets a machine of its own, so the current drive and directory of one cannot
        // carry over into the next.
        platform::Screen screen;
        platform::PosixFileSystem host;
        platform::Dos dos(screen, host);
        EXPECT_EQ(assemble_drives(dos, drives, c.start_dir), c.error) << c.start_dir;
        if (c.drive >= 0) {
            EXPECT_EQ(dos.current_drive(), c.drive) << c.start_dir;
            EXPECT_EQ(dos.current_directory(), c.directory) << c.start_dir;
        }
    }
}

}  // namespace
}  // namespace zuz::frontend
