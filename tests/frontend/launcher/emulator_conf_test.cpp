/*
 * Checks how read_emulator_conf turns the text of a PCem, 86Box or DOSBox configuration into
 * lettered DOS drives. A test passes the text, the path it was read from, an environment lookup
 * and a probe that reports the FAT volumes in an image. It then compares the drives, flattened to
 * short strings by spelled, and where it matters the notes and the error. In the tests with
 * machine files, Disks answers the probe from a map, so no image has to exist; the last test
 * probes real images, mounts the result and reads files back with outside tools. An error says why
 * a file gives no drive, while notes report single lines beside the drives that remain.
 */
#include "frontend/launcher/emulator_conf.h"

#include <gtest/gtest.h>

#include <map>

#include "frontend/launcher/machine_setup.h"
#include "platform/pc/screen.h"
#include "support/fat_tools.h"
#include "support/temporary_folder.h"

namespace zuz::frontend {
namespace {

using platform::DriveKind;
using platform::image::DiskVolumes;

// Answers every lookup with null, so variables set on the computer that runs the tests cannot
// change a result.
const char* no_environment(const char*) { return nullptr; }

// "D=/vm/c.img@5", "A=/vm/a.img,floppy" or "C=/vm/c.img@1,ro" for each drive.
std::vector<std::string> spelled(const std::vector<DriveMapping>& drives)
{
    // The order of the drives is kept, so a comparison checks the order of the result as well as
    // its content.
    std::vector<std::string> out;
    for (const DriveMapping& drive : drives) {
        // A plain folder drive would look like an image in the spelling, so the image flag is
        // checked apart from it.
        EXPECT_TRUE(drive.image) << drive.host_folder;
        // Partition 0 stands for a volume that fills the whole image and is spelled without an @,
        // as in "E=/vm/disks/three.img".
        out.push_back(std::string(1, drive.letter) + "=" + drive.host_folder +
                      (drive.partition != 0 ? "@" + std::to_string(drive.partition) : "") +
                      (drive.kind == DriveKind::diskette ? ",floppy" : "") + (drive.write_protected ? ",ro" : ""));
    }
    return out;
}

// Disks that hold what a test says; any other file cannot be opened.
struct Disks {
    // Keyed by the exact path the reader is expected to build, so a wrongly joined folder shows up
    // as a file that cannot be opened.
    std::map<std::string, DiskVolumes> held;
    // Each path asked for, in order and with repeats, so a test can also prove that an image was
    // not opened.
    std::vector<std::string> probed;
    DiskProbe probe()
    {
        // The returned function keeps a pointer to this object, which must therefore outlive each
        // call of it.
        return [this](const std::string& file) {
            probed.push_back(file);
            const auto found = held.find(file);
            // A file that is not held gives no volumes and an error text, which the reader is
            // expected to quote in its note.
            return found != held.end() ? found->second : DiskVolumes{{}, "No such file or directory"};
        };
    }
};

TEST(EmulatorConf, AMachinesDisksAreLetteredAsDosLettersThem)
{
    Disks disks;
    // Disk 1: two primary FAT partitions and two logical drives; disk 2: one
    // primary partition and one logical drive; disk 3: a volume without a
    // partition table.
    disks.held["/vm/one.img"] = {{{1, {}}, {2, {}}, {5, {}}, {6, {}}}, {}};
    disks.held["/vm/two.img"] = {{{1, {}}, {5, {}}}, {}};
    disks.held["/vm/disks/three.img"] = {{{0, {}}}, {}};
    // The third name has a backslash, yet the probe must be asked for /vm/disks/three.img:
    // relative names in a machine file are joined to the folder of the configuration and get
    // forward slashes.
    const std::string machine = "[Hard disks]\nhdd_01_fn = one.img\nhdd_02_fn = two.img\nhdd_03_fn = disks\\three.img\n"
                                "[Floppy and CD-ROM drives]\nfdd_01_fn = a.img\nfdd_02_fn = b.img\n";
    const ConfDrives read = read_emulator_conf(machine, "/vm/86box.cfg", no_environment, disks.probe());
    EXPECT_EQ(read.error, "");
    EXPECT_TRUE(read.notes.empty());
    // Letters are dealt in three passes over the disks. The first usable primary of each disk
    // comes first (C, D and the unpartitioned E), then the logical drives disk by disk (F and G,
    // then H), and last the primaries left over (I). Partition 2 of the first disk therefore comes
    // after everything on the second.
    EXPECT_EQ(spelled(read.drives),
              (std::vector<std::string>{"A=/vm/a.img,floppy", "B=/vm/b.img,floppy", "C=/vm/one.img@1",
                                        "D=/vm/two.img@1", "E=/vm/disks/three.img", "F=/vm/one.img@5",
                                        "G=/vm/one.img@6",
                                        "H=/vm/two.img@5", "I=/vm/one.img@2"}));
    // Floppy images are not opened: a diskette may go in later.
    EXPECT_EQ(disks.probed, (std::vector<std::string>{"/vm/one.img", "/vm/two.img", "/vm/disks/three.img"}));
}

TEST(EmulatorConf, WhatCannotBeUsedIsLeftOutWithANoteAndOtherDrivesKeepTheirLetters)
{
    Disks disks;
    // Only partition 5 has an error here, and the disk itself has none, so partitions 1 and 6 must
    // still become drives.
    disks.held["vm/c.img"] = {{{1, {}}, {5, "its partition 5: its boot sector is damaged"}, {6, {}}}, {}};
    disks.held["vm/linux.img"] = {{}, "its partition table holds no FAT partition"};
    const std::string machine = "[Hard disks]\n"
                                "hdd_01_fn = c.img\n"
                                "hdd_02_fn = linux.img\n"
                                "hdd_03_fn = missing.img\n"
                                "hdd_04_fn = D:\\VMS\\DOS.IMG\n"
                                "[Floppy and CD-ROM drives]\n"
                                "fdd_03_fn = third.img\n";
    // The folder of a relative configuration path is kept as it is, so c.img becomes vm/c.img and
    // not an absolute path.
    const ConfDrives read = read_emulator_conf(machine, "vm/machine.cfg", no_environment, disks.probe());
    EXPECT_EQ(read.error, "");
    // Partition 5 cannot be used but still takes D:, so partition 6 stays at E:, the letter it has
    // inside the machine. Closing the gap would send files to another drive than the user knows.
    EXPECT_EQ(spelled(read.drives), (std::vector<std::string>{"C=vm/c.img@1", "E=vm/c.img@6"}));
    EXPECT_EQ(read.notes,
              (std::vector<std::string>{
                  "line 7: floppy drive 3 gets no DOS drive letter (DOS letters two floppy drives), so its image is "
                  "left out",
                  "line 3: hard disk 2 (vm/linux.img) is left out: its partition table holds no FAT partition",
                  "line 4: hard disk 3 (vm/missing.img) is left out: No such file or directory",
                  "line 5: D:\\VMS\\DOS.IMG is a Windows path, which names no file here; its disk is left out",
                  "line 2: drive D: (vm/c.img partition 5) is left out: its partition 5: its boot sector is damaged",
              }));
}

TEST(EmulatorConf, ABrokenChainOfLogicalDrivesKeepsTheDrivesBeforeIt)
{
    Disks disks;
    // Volumes together with a disk error mean that the search stopped partway; what was found
    // before that is still good to use.
    disks.held["c.img"] = {{{1, {}}, {5, {}}}, "the chain of logical drives in its extended partition loops"};
    // The text has no section header and the path has no folder, so the key alone leads to the
    // disk and its name stays c.img.
    const ConfDrives read =
        read_emulator_conf("hdc_fn = c.img\n", "pcem.cfg", no_environment, disks.probe());
    EXPECT_EQ(spelled(read.drives), (std::vector<std::string>{"C=c.img@1", "D=c.img@5"}));
    EXPECT_EQ(read.notes, (std::vector<std::string>{"line 1: hard disk 1 (c.img): its partitions after partition 5 "
                                                    "are left out: the chain of logical drives in its extended "
                                                    "partition loops"}));
}

TEST(EmulatorConf, LettersEndAtZ)
{
    Disks disks;
    DiskVolumes many;
    // Thirty logical drives, numbered 5 to 34, are more than the letters from C: on can hold.
    for (int number = 5; number < 5 + 30; ++number)
        many.volumes.push_back({number, {}});
    disks.held["big.img"] = many;
    const ConfDrives read = read_emulator_conf("[Hard disks]\nhdd_01_fn = big.img\n", "86box.cfg", no_environment,
                                               disks.probe());
    // C to Z are 24 letters, so partition 5 gets C: and partition 5 + 23 = 28 gets Z:. Partitions
    // 29 to 34 are left, with one note for each of the six.
    ASSERT_EQ(read.drives.size(), 24u);
    EXPECT_EQ(read.drives.back().letter, 'Z');
    EXPECT_EQ(read.drives.back().partition, 28);
    ASSERT_EQ(read.notes.size(), 6u);
    EXPECT_EQ(read.notes[0], "line 2: big.img partition 29 gets no drive letter: the letters end at Z:");
}

TEST(EmulatorConf, EachKindOfFileIsReadAsItsEmulatorWritesIt)
{
    Disks disks;
    disks.held["/pcem/c.img"] = {{{1, {}}}, {}};
    // Keys with nothing after the equals sign are empty drive bays: they give no drive, and the
    // empty disc_b does not move the hard disk from C:.
    const ConfDrives pcem =
        read_emulator_conf("model = ibmat\ndisc_a = a.img\ndisc_b =\nhdc_fn = c.img\nhdd_fn =\n", "/pcem/at.cfg",
                           no_environment, disks.probe());
    EXPECT_EQ(spelled(pcem.drives), (std::vector<std::string>{"A=/pcem/a.img,floppy", "C=/pcem/c.img@1"}));
    // A DOSBox configuration's paths are the current folder's, as DOSBox takes them.
    const ConfDrives dosbox = read_emulator_conf("[autoexec]\nimgmount c c.img\n", "/pcem/dosbox.conf",
                                                 no_environment, disks.probe());
    // The image is spelled c.img although the configuration lies in /pcem, and it has no partition
    // number because the DOSBox line does not go through the machine lettering.
    EXPECT_EQ(spelled(dosbox.drives), (std::vector<std::string>{"C=c.img"}));
    EXPECT_EQ(read_emulator_conf("[sdl]\n", "x.conf", no_environment, disks.probe()).error,
              "no mount X DIR line in its [autoexec] section, so it names no drive");
}

// A configuration as DOSBox-X writes it on Windows: its comments, its many
// sections (their keys no machine file's), its [autoexec] with the image
// kinds of DOSBox-X and a path of the Windows host.
constexpr std::string_view dosbox_x_conf = "# This is the configuration file for DOSBox-X 2024.03.01. "
                                           "(Please use the latest version of DOSBox-X)\r\n"
                                           "# Lines starting with a # are comment lines "
                                           "and are ignored by DOSBox-X.\r\n"
                                           "[sdl]\r\n"
                                           "fullscreen      = false\r\n"
                                           "output          = default\r\n"
                                           "\r\n"
                                           "[dosbox]\r\n"
                                           "machine = svga_s3\r\n"
                                           "memsize = 16\r\n"
                                           "\r\n"
                                           "[ide, primary]\r\n"
                                           "enable = true\r\n"
                                           "\r\n"
                                           "[autoexec]\r\n"
                                           "# Lines in this section will be run at startup.\r\n"
                                           "# You can put your MOUNT lines here.\r\n"
                                           "IMGMOUNT C \"hdd.vhd\" -t hdd -fs fat -ide 1m\r\n"
                                           "IMGMOUNT A \"floppies\\disk 1.img\" -t floppy -ro\r\n"
                                           "IMGMOUNT D -t ram -size 16384\r\n"
                                           "IMGMOUNT E \"C:\\Users\\me\\Games\\cd.iso\" -t iso\r\n"
                                           "MOUNT F \"C:\\Users\\me\\DOS\"\r\n"
                                           "C:\r\n";

TEST(EmulatorConf, ADosboxXConfigurationGivesItsImgmountDrives)
{
    Disks disks;
    const ConfDrives read = read_emulator_conf(dosbox_x_conf, "/dosbox-x/dosbox-x.conf", no_environment, disks.probe());
    EXPECT_EQ(read.error, "");
    // Drives come in the order of their lines with the letters those lines give, so C stands
    // before A. The quotes are dropped, the space in the name is kept, and the backslash stays as
    // written.
    EXPECT_EQ(spelled(read.drives), (std::vector<std::string>{"C=hdd.vhd", "A=floppies\\disk 1.img,floppy,ro"}));
    // Options that do not matter to the drive, such as -fs and -ide, draw no note, and neither
    // does the closing C: line. A write-protected image is kept as a drive and noted; the other
    // noted lines give none.
    EXPECT_EQ(read.notes, (std::vector<std::string>{
                              "line 18: drive A: (floppies\\disk 1.img) is write-protected (-ro), so nothing is "
                              "written to it",
                              "line 19: drive D: a RAM drive is left out; it holds no file to install into",
                              "line 20: drive E: a CD-ROM image is left out; only FAT images are used",
                              "line 21: C:\\Users\\me\\DOS is a Windows path, which names nothing here; this line is "
                              "left out",
                          }));
    // Images named by a DOSBox configuration are taken without being opened, so a missing one is
    // no error at this stage.
    EXPECT_TRUE(disks.probed.empty());
}

// Every drive on a disk the machine write-protects is write-protected, on
// its own letter, each with a note; the other disks' drives take writes.
TEST(EmulatorConf, AMachinesWriteProtectedDisksGiveWriteProtectedDrives)
{
    Disks disks;
    disks.held["/vm/one.img"] = {{{1, {}}, {5, {}}}, {}};
    disks.held["/vm/two.img"] = {{{0, {}}}, {}};
    // The hard disk's protection comes from its parameters line and the floppy's from a key of its
    // own, which stands after the image name. A disk's keys must thus be gathered before its
    // drives are made.
    const std::string machine = "[Hard disks]\n"
                                "hdd_01_parameters = 63, 16, 1024, 1, ide\n"
                                "hdd_01_fn = one.img\n"
                                "hdd_02_fn = two.img\n"
                                "[Floppy and CD-ROM drives]\n"
                                "fdd_01_fn = a.img\n"
                                "fdd_01_writeprot = 1\n";
    const ConfDrives read = read_emulator_conf(machine, "/vm/86box.cfg", no_environment, disks.probe());
    EXPECT_EQ(read.error, "");
    // The second disk takes D: between the two drives of the first, so protection has to follow
    // the disk and not a run of letters.
    EXPECT_EQ(spelled(read.drives), (std::vector<std::string>{"A=/vm/a.img,floppy,ro", "C=/vm/one.img@1,ro",
                                                              "D=/vm/two.img", "E=/vm/one.img@5,ro"}));
    // Each note names the line of the image and not the line that sets the protection: 6 instead
    // of 7, and 3 instead of 2.
    EXPECT_EQ(read.notes,
              (std::vector<std::string>{
                  "line 6: drive A: (/vm/a.img) is write-protected, so nothing is written to it",
                  "line 3: drive C: (/vm/one.img partition 1) is write-protected, so nothing is written to it",
                  "line 3: drive E: (/vm/one.img partition 5) is write-protected, so nothing is written to it",
              }));
}

TEST(EmulatorConf, AMachineWithoutAUsableImageIsRefused)
{
    Disks disks;
    const ConfDrives read = read_emulator_conf("hdc_fn = gone.img\nhdd_fn =\n", "pcem.cfg", no_environment,
                                               disks.probe());
    // The error does not replace the notes: the one about gone.img tells why no drive was left.
    // The empty hdd_fn adds none.
    EXPECT_EQ(read.error, "its PCem machine has no floppy or hard-disk image that can be a drive");
    ASSERT_EQ(read.notes.size(), 1u);
    EXPECT_EQ(read.notes[0], "line 1: hard disk 1 (gone.img) is left out: No such file or directory");
    EXPECT_EQ(read_emulator_conf("hdc_fn =\n", "pcem.cfg", no_environment, disks.probe()).error,
              "its PCem machine has no floppy or hard-disk image that can be a drive");
}

// The disks of a machine as sfdisk and mkfs.fat made them: its letters come
// from their partition tables, and each letter's drive is the partition
// it names, as mtools reads it back.
TEST(EmulatorConf, AMachinesRealDisksAreLetteredFromTheirPartitionTables)
{
    testing::TemporaryFolder folder;
    // The first disk: two primary partitions and a logical drive.
    const std::string one = folder.path("one.img");
    ASSERT_EQ(testing::run_tool({"truncate", "-s", "24M", one}).status, 0);
    // Starts and sizes are in sectors of 512 bytes. The extended partition starts at 18432 and
    // runs to the end of the disk; the logical drive at 20480 lies inside it and gets number 5,
    // since 1 to 4 are kept for entries of the main table.
    const testing::ToolResult partitioned = testing::run_tool(
        {"sh", "-c", "printf 'label: dos\\nstart=2048, size=8192, type=6\\nstart=10240, size=8192, type=1\\n"
                     "start=18432, type=5\\nstart=20480, size=8192, type=6\\n' | "
                     "sfdisk --no-reread --no-tell-kernel -q '" + one + "'"});
    ASSERT_EQ(partitioned.status, 0) << partitioned.output;
    // The block count is in units of 1024 bytes: 4096 of them are 4 MiB, the same as the 8192
    // sectors of each partition, so no volume reaches into the next.
    for (const char* start : {"2048", "10240", "20480"})
        ASSERT_EQ(testing::run_tool({"mkfs.fat", "--offset", start, one, "4096"}).status, 0);
    testing::make_image(folder.path("two.img"), testing::FatSize::fat16, testing::Partitioned::yes);
    platform::PosixFileSystem host;
    // The channels go against the numbering: hdd_02 is on 0:0 and hdd_01 on 0:1. The order on the
    // channels decides, so one.img is the first disk and gets C:.
    const ConfDrives read = read_emulator_conf(
        "[Hard disks]\nhdd_01_fn = two.img\nhdd_01_ide_channel = 0:1\nhdd_02_fn = one.img\nhdd_02_ide_channel = 0:0\n",
        folder.path("86box.cfg"), no_environment,
        [&host](const std::string& file) { return platform::image::disk_volumes(host, file); });
    ASSERT_EQ(read.error, "");
    EXPECT_TRUE(read.notes.empty());
    const std::string two = folder.path("two.img");
    EXPECT_EQ(spelled(read.drives),
              (std::vector<std::string>{"C=" + one + "@1", "D=" + two + "@1", "E=" + one + "@5", "F=" + one + "@2"}));
    platform::Screen screen;
    platform::Dos dos(screen, host);
    ASSERT_EQ(mount_drives(dos, read.drives), "");
    // Each file holds its own path, so a file that lands in the wrong partition is told from the
    // right one by content as well as by name.
    for (const char* path : {"C:\\ON-C.TXT", "D:\\ON-D.TXT", "E:\\ON-E.TXT", "F:\\ON-F.TXT"}) {
        platform::OpenResult opened = dos.open(path, platform::FileMode::write_binary);
        ASSERT_TRUE(opened.ok()) << path;
        EXPECT_EQ(opened.file.write(path), platform::DosError::none);
        // The file is closed before an outside tool looks at the image, and a failure to write out
        // at that point fails the test.
        EXPECT_EQ(opened.file.close(), platform::DosError::none);
    }
    bool found = false;
    // The offset after @@ picks the partition for mtools without using the drive table: 2048 * 512
    // is 1 MiB, 10240 * 512 is 5 MiB and 20480 * 512 is 10 MiB. F: is thus the second primary at 5
    // MiB, and E: the logical drive at 10 MiB.
    EXPECT_EQ(testing::read_file(one + "@@1M", "::ON-C.TXT", found), "C:\\ON-C.TXT");
    EXPECT_EQ(testing::read_file(two + "@@1M", "::ON-D.TXT", found), "D:\\ON-D.TXT");
    EXPECT_EQ(testing::read_file(one + "@@10M", "::ON-E.TXT", found), "E:\\ON-E.TXT");
    EXPECT_EQ(testing::read_file(one + "@@5M", "::ON-F.TXT", found), "F:\\ON-F.TXT");
    // Here the start is turned into a byte offset, unlike for mkfs.fat above, which takes sectors.
    for (const std::uint64_t start : {2048, 10240, 20480})
        EXPECT_EQ(testing::check_volume(one, testing::Lost::refused, start * 512), "") << start;
}

}  // namespace
}  // namespace zuz::frontend
