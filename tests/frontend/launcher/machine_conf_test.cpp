/*
 * Gives the text of emulator configuration files to read_machine_conf and checks the machine it
 * finds. A recognized text yields the emulator's name, the floppy and hard-disk images with the
 * lines they stand on, and notes on images left out; any other text yields no value. Floppies keep
 * the number of their drive, while hard disks are numbered anew from 1 in the order the machine
 * would see them. The disk lists are turned into short strings first, so that one comparison
 * covers number, path, write protection and order.
 */
#include "frontend/launcher/machine_conf.h"

#include <gtest/gtest.h>

namespace zuz::frontend {
namespace {

// "2=disk.img" for each disk: its drive number and its file, and ",ro" when
// the machine write-protects it.
std::vector<std::string> spelled(const std::vector<MachineDisk>& disks)
{
    // The list's order is kept, so a comparison also fails when the right disks come in the wrong
    // order. A protected disk of drive 1 with the file a.img becomes "1=a.img,ro".
    std::vector<std::string> out;
    for (const MachineDisk& disk : disks)
        out.push_back(std::to_string(disk.drive) + "=" + disk.file + (disk.write_protected ? ",ro" : ""));
    return out;
}

// A machine as 86Box writes it on Windows: its sections, "key = value",
// paths with backslashes and blanks, the disks out of their BIOS order.
constexpr std::string_view windows_86box = "[General]\r\n"
                                           "vid_renderer = qt_software\r\n"
                                           "\r\n"
                                           "[Machine]\r\n"
                                           "machine = award486\r\n"
                                           "mem_size = 32768\r\n"
                                           "\r\n"
                                           "[Storage controllers]\r\n"
                                           "hdc = internal\r\n"
                                           "scsicard = aha154xc\r\n"
                                           "\r\n"
                                           "[Hard disks]\r\n"
                                           "hdd_01_scsi_id = 0\r\n"
                                           "hdd_01_parameters = 32, 64, 1000, 0, scsi\r\n"
                                           "hdd_01_fn = disks\\SCSI ID #0.img\r\n"
                                           "hdd_02_parameters = 63, 16, 1024, 0, ide\r\n"
                                           "hdd_02_fn = disks\\IDE Slave.img\r\n"
                                           "hdd_03_parameters = 63, 16, 1024, 0, ide\r\n"
                                           "hdd_03_fn = E:\\214UEUBD\\IDE Master.img\r\n"
                                           "hdd_02_ide_channel = 0:1\r\n"
                                           "hdd_03_ide_channel = 0:0\r\n"
                                           "\r\n"
                                           "[Floppy and CD-ROM drives]\r\n"
                                           "fdd_01_type = 35_2hd\r\n"
                                           "fdd_01_fn = floppies\\ZUZ drivers.img\r\n"
                                           "fdd_01_image_history_01 = floppies\\old.img\r\n"
                                           "fdd_02_type = 525_2hd\r\n"
                                           "cdrom_01_parameters = 1, atapi\r\n"
                                           "cdrom_01_ide_channel = 1:0\r\n"
                                           "cdrom_01_image_path = C:\\isos\\dos.iso\r\n";

// The numbers in the keys do not decide the order: hdd_03 sits on IDE channel 0:0 and comes first,
// hdd_02 on 0:1 second, and hdd_01, a SCSI disk, last. The channels are written after the file
// names, so the disks can be sorted only once the whole section has been read.
TEST(MachineConf, An86BoxMachineGivesItsFloppiesAndItsHardDisksInTheBiosOrder)
{
    const std::optional<MachineConf> read = read_machine_conf(windows_86box);
    // The result is dereferenced from here on, so an unrecognized text must stop the test.
    ASSERT_TRUE(read);
    EXPECT_EQ(read->emulator, "86Box");
    // The second floppy drive has a type but no image, so it gives no entry, and the image history
    // key of the first is not taken for a disk.
    EXPECT_EQ(spelled(read->floppies), (std::vector<std::string>{"1=floppies\\ZUZ drivers.img"}));
    // Lines are counted from 1, with blank lines and section headings included and each CR LF pair
    // as one line end.
    EXPECT_EQ(read->floppies[0].line, 25);
    // The IDE master, then the slave, then the SCSI disk.
    EXPECT_EQ(spelled(read->hard_disks),
              (std::vector<std::string>{"1=E:\\214UEUBD\\IDE Master.img", "2=disks\\IDE Slave.img",
                                        "3=disks\\SCSI ID #0.img"}));
    // The line kept is that of the file name, hdd_03_fn, and not that of the channel two lines
    // further down.
    EXPECT_EQ(read->hard_disks[0].line, 19);
    // Exactly one note also means that the history key and the empty second floppy drive are
    // passed over in silence.
    ASSERT_EQ(read->notes.size(), 1u);
    EXPECT_EQ(read->notes[0], "line 30: a removable drive's image (cdrom_01_image_path) is left out; only floppy and "
                              "hard-disk images are used");
}

TEST(MachineConf, An86BoxMachineOfOtherVersions)
{
    struct Case {
        std::string_view text;
        std::vector<std::string> floppies;
        std::vector<std::string> hard_disks;
        std::string_view note_part;  // empty: no note
    };
    const Case cases[] = {
        // An older version's sections; an MFM disk by its channel.
        {"[Other peripherals]\nhdc = st506_xt\n\n[Hard disks]\nhdd_01_parameters = 17, 4, 306, 0, mfm\n"
         "hdd_01_fn = qnx.img\nhdd_01_mfm_channel = 0\n\n[Floppy drives]\nfdd_01_type = 35_2hd\nfdd_02_fn = b.img\n",
         {"2=b.img"}, {"1=qnx.img"}, ""},
        // Paths as 86Box writes them on Linux, absolute or in the machine's folder.
        {"[Hard disks]\nhdd_01_fn = /home/me/86box/win311/c.img\nhdd_01_ide_channel = 0:0\n"
         "[Floppy and CD-ROM drives]\nfdd_01_fn = a.img\n",
         {"1=a.img"}, {"1=/home/me/86box/win311/c.img"}, ""},
        // A drive that is none keeps no image; a disk with no file is no disk.
        {"[Hard disks]\nhdd_01_parameters = 63, 16, 130, 0, ide\nhdd_01_fn =\n"
         "[Floppy and CD-ROM drives]\nfdd_01_type = none\nfdd_01_fn = a.img\n",
         {}, {}, "line 6: floppy drive 1 is none (its type), so its image is left out"},
        // Disks with no channel keep the order of their numbers, after those with one.
        {"[Hard disks]\nhdd_02_fn = two.img\nhdd_01_fn = one.img\nhdd_03_fn = three.img\nhdd_03_ide_channel = 1:0\n",
         {}, {"1=three.img", "2=one.img", "3=two.img"}, ""},
        // Comments and a ZIP disk.
        {"; made by hand\n# too\n[Other removable devices]\nzip_01_fn = zip.img\n[Hard disks]\nhdd_01_fn = c.img\n",
         {}, {"1=c.img"}, "line 4: a removable drive's image (zip_01_fn) is left out"},
    };
    for (const Case& c : cases) {
        const std::optional<MachineConf> read = read_machine_conf(c.text);
        ASSERT_TRUE(read) << c.text;
        EXPECT_EQ(spelled(read->floppies), c.floppies) << c.text;
        EXPECT_EQ(spelled(read->hard_disks), c.hard_disks) << c.text;
        // An empty part has to be tested apart from the others, because searching for an empty
        // string succeeds in any note and would hide an unwanted one.
        if (c.note_part.empty()) {
            EXPECT_TRUE(read->notes.empty()) << c.text;
        } else {
            ASSERT_EQ(read->notes.size(), 1u) << c.text;
            EXPECT_NE(read->notes[0].find(c.note_part), std::string::npos) << read->notes[0];
        }
    }
}

// A machine as PCem writes it: its settings before any section, every disk
// key written, the unused ones empty.
constexpr std::string_view pcem_machine = "gameblaster = 0\n"
                                          "model = ibmpc\n"
                                          "disc_a = C:\\Users\\me\\Downloads\\MS-DOS 2.11 (360KB)\\Disk01.img\n"
                                          "disc_b = b drive.img\n"
                                          "hdd_controller = ide\n"
                                          "cdrom_drive = 200\n"
                                          "cdrom_channel = 2\n"
                                          "zip_channel = -1\n"
                                          "hdc_sectors = 17\n"
                                          "hdc_heads = 6\n"
                                          "hdc_cylinders = 615\n"
                                          "hdc_fn = /home/me/.pcem/early90s.img\n"
                                          "hdd_fn =\n"
                                          "hde_fn = stale.img\n"
                                          "hdf_fn = slave of the second channel.img\n"
                                          "hdg_fn =\n"
                                          "hdh_fn =\n"
                                          "hdi_fn =\n"
                                          "drive_a_type = 1\n"
                                          "[Joysticks]\n"
                                          "joystick_0_nr = 0\n"
                                          "[SDL2]\n"
                                          "hdc_fn = not a disk.img\n";

// The letters hdc, hdd, hde and hdf stand for channels 0 to 3. cdrom_channel is 2, so hde_fn is
// left out with a note; hdd_fn is empty and is dropped without one. The disks that remain are
// numbered without gaps, which makes hdf_fn disk 2. Keys count only before the first section, so
// the hdc_fn under [SDL2] does not replace the real one.
TEST(MachineConf, APcemMachineGivesItsFloppiesAndItsHardDisksInTheOrderOfTheirChannels)
{
    const std::optional<MachineConf> read = read_machine_conf(pcem_machine);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->emulator, "PCem");
    EXPECT_EQ(spelled(read->floppies),
              (std::vector<std::string>{"1=C:\\Users\\me\\Downloads\\MS-DOS 2.11 (360KB)\\Disk01.img",
                                        "2=b drive.img"}));
    EXPECT_EQ(spelled(read->hard_disks),
              (std::vector<std::string>{"1=/home/me/.pcem/early90s.img", "2=slave of the second channel.img"}));
    // The line stays that of the text, where hdf_fn is fifteenth, although the disk has moved up
    // to second place.
    EXPECT_EQ(read->hard_disks[1].line, 15);
    ASSERT_EQ(read->notes.size(), 1u);
    // The ZIP channel is -1, which matches no disk and therefore adds no second note.
    EXPECT_EQ(read->notes[0], "line 14: the channel of hde_fn holds a CD-ROM or ZIP drive, so its image is left out");
}

// A disk the machine write-protects: 86Box's floppy write protection and
// the WP field of a hard disk's parameters (mounted read-only), the
// writeprot keys of PCem's descendants. Unset or 0 protects nothing.
TEST(MachineConf, WriteProtectedDisksAreMarked)
{
    struct Case {
        std::string_view text;
        std::vector<std::string> floppies;
        std::vector<std::string> hard_disks;
    };
    // The write protection of an 86Box hard disk is the fourth field of its parameters: "63, 16,
    // 130, 1, ide" is protected, and with 0 in that place it is not. A disk without parameters, or
    // with only two fields as in "63, 16", is kept as a writable one. The disks of that case have
    // no channel, so they keep the order of their numbers. A protected floppy does not affect the
    // other drive or the hard disk.
    const Case cases[] = {
        {"[Floppy and CD-ROM drives]\nfdd_01_fn = a.img\nfdd_01_writeprot = 1\nfdd_02_writeprot = 0\n"
         "fdd_02_fn = b.img\n",
         {"1=a.img,ro", "2=b.img"}, {}},
        // The key before the file counts as after it.
        {"[Floppy drives]\nfdd_02_writeprot = 1\nfdd_02_fn = b.img\n", {"2=b.img,ro"}, {}},
        {"[Hard disks]\nhdd_01_parameters = 63, 16, 130, 1, ide\nhdd_01_fn = c.img\n"
         "hdd_02_parameters = 63, 16, 130, 0, ide\nhdd_02_fn = d.img\nhdd_03_fn = e.img\n"
         "hdd_04_parameters = 63, 16\nhdd_04_fn = f.img\n",
         {}, {"1=c.img,ro", "2=d.img", "3=e.img", "4=f.img"}},
        {"disc_a = a.img\ndisc_a_writeprot = 1\ndisc_b = b.img\ndisc_b_writeprot = 0\nhdc_fn = c.img\n",
         {"1=a.img,ro", "2=b.img"}, {"1=c.img"}},
        {"disc_b_writeprot = 1\ndisc_b = b.img\n", {"2=b.img,ro"}, {}},
    };
    for (const Case& c : cases) {
        const std::optional<MachineConf> read = read_machine_conf(c.text);
        ASSERT_TRUE(read) << c.text;
        EXPECT_EQ(spelled(read->floppies), c.floppies) << c.text;
        EXPECT_EQ(spelled(read->hard_disks), c.hard_disks) << c.text;
    }
}

// The result has no value here, unlike a recognized machine that merely has no disks. The last two
// texts are near misses: disc_a counts only outside a section, and a disk's number needs two
// digits, so hdd_1_fn is no disk key where hdd_01_fn would be one.
TEST(MachineConf, OtherFilesAreNoMachineFiles)
{
    for (const std::string_view text : {"", "[autoexec]\nmount c /c\n", "[sdl]\nfullscreen=false\n",
                                        "[Joysticks]\ndisc_a = a.img\n", "[Hard disks]\nhdd_1_fn = c.img\n"})
        EXPECT_FALSE(read_machine_conf(text)) << text;
}

}  // namespace
}  // namespace zuz::frontend
