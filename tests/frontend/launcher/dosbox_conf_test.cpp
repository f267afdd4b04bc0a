/*
 * Feeds short configuration texts to read_dosbox_conf and compares the drives, notes and error
 * that come back. Drives are compared as text, through spelled, so a row shows what the same drive
 * would look like on the command line. A line that is understood but not usable is left out with a
 * note and reading goes on, while a malformed mount line sets the error. The environment is passed
 * in as a function, which fixes HOME for each call. The last test covers the step after reading,
 * where drives given on the command line are laid over those of the configuration.
 */
#include "frontend/launcher/dosbox_conf.h"

#include <gtest/gtest.h>

namespace zuz::frontend {
namespace {

using platform::DriveKind;

// The two lookups are plain functions so that a table row can hold either one as a pointer; this
// one answers for HOME and nothing else.
const char* home_is_u(const char* name) { return std::string_view(name) == "HOME" ? "/home/u" : nullptr; }
const char* no_home(const char*) { return nullptr; }

// "C=/dos/c", "A=/dos/a,floppy" or "C=/dos/c,ro" for each drive, as the
// command line writes it.
std::vector<std::string> spelled(const std::vector<DriveMapping>& drives)
{
    // Keeps the order of the drives, so the comparisons check order as well. A write-protected
    // diskette gives both endings, as in A=/dos/a,floppy,ro. Whether a drive is an image does not
    // show here and has to be checked apart.
    std::vector<std::string> out;
    for (const DriveMapping& drive : drives)
        out.push_back(std::string(1, drive.letter) + "=" + drive.host_folder +
                      (drive.kind == DriveKind::diskette ? ",floppy" : "") + (drive.write_protected ? ",ro" : ""));
    return out;
}

TEST(DosboxConf, MountLinesOfTheAutoexecSectionBecomeDrives)
{
    struct Case {
        std::string_view text;
        std::vector<std::string> drives;
    };
    // Drives are expected in the order of their lines, not of their letters, so C: comes before A:
    // in the first row. A leading ~ becomes the value of HOME, but a relative folder such as dos/c
    // comes back as written.
    const Case cases[] = {
        {"[autoexec]\nmount c /dos/c\nmount a /dos/a -t floppy\n", {"C=/dos/c", "A=/dos/a,floppy"}},
        // Any case, '@', quotes, "X:", options before the letter, CR LF.
        {"[AutoExec]\r\n@MOUNT D: \"/dos/my games\" -label GAMES\r\n", {"D=/dos/my games"}},
        {"[autoexec]\nmount -t floppy a /dos/a\n", {"A=/dos/a,floppy"}},
        {"[autoexec]\nmount c ~/dos\nmount e ~\n", {"C=/home/u/dos", "E=/home/u"}},
        {"[autoexec]\nmount c dos/c\n", {"C=dos/c"}},
        // Outside [autoexec] nothing counts.
        {"mount x /x\n[sdl]\nmount y /y\n[autoexec]\nmount c /c\n[serial]\nmount z /z\n", {"C=/c"}},
        // The first mount of a letter stays; an unmount frees the letter.
        {"[autoexec]\nmount c /first\nmount c /second\n", {"C=/first"}},
        {"[autoexec]\nmount c /first\nmount -u c\nmount c /second\n", {"C=/second"}},
        // Other commands, comments and CD-ROMs are no drives of ours.
        {"[autoexec]\n# mount q /q\nrem mount r /r\nmount\nmount d /cd -t cdrom\nimgmount e x.iso\nmount c /c\nc:\n",
         {"C=/c"}},
    };
    for (const Case& c : cases) {
        const ConfDrives read = read_dosbox_conf(c.text, home_is_u);
        // Holds for the rows with skipped lines too: a repeated letter, a CD-ROM or an unknown
        // command is no error.
        EXPECT_EQ(read.error, "") << c.text;
        EXPECT_EQ(spelled(read.drives), c.drives) << c.text;
    }
}

TEST(DosboxConf, WhatIsLeftOutIsNoted)
{
    const ConfDrives read =
        read_dosbox_conf("[autoexec]\nmount c /c\nmount d /cd -t cdrom\nimgmount e x.iso -t iso\nmount c /again\n", home_is_u);
    ASSERT_EQ(read.notes.size(), 3u);
    EXPECT_NE(read.notes[0].find("line 3: drive D: (-t cdrom) is left out"), std::string::npos) << read.notes[0];
    EXPECT_NE(read.notes[1].find("line 4: drive E: a CD-ROM image is left out"), std::string::npos) << read.notes[1];
    EXPECT_NE(read.notes[2].find("line 5: drive C: is mounted already"), std::string::npos) << read.notes[2];
}

TEST(DosboxConf, ImgmountLinesOfFatImagesBecomeImageDrives)
{
    struct Case {
        std::string_view text;
        std::vector<std::string> drives;
        std::string_view note_part;  // empty: no note
    };
    // Option values must not be taken for image files. In the row with one.img and two.img, two
    // plain words give the note about 2 images; the rows with -size, -ide, -o and -bootcd expect
    // no note, so their values were passed over. Most rows whose imgmount line is left out also
    // mount /c, so that a drive remains and the error stays empty.
    const Case cases[] = {
        {"[autoexec]\nimgmount c /dos/hdd.img -size 512,63,16,142\nimgmount a /dos/a.img -t floppy\n",
         {"C=/dos/hdd.img", "A=/dos/a.img,floppy"}, ""},
        {"[autoexec]\nIMGMOUNT D: \"~/my disk.img\" -t hdd -fs fat\n", {"D=/home/u/my disk.img"}, ""},
        {"[autoexec]\nimgmount a one.img two.img -t floppy\n", {"A=one.img,floppy"}, "only the first of its 2 images"},
        {"[autoexec]\nmount c /c\nimgmount c /c.img\n", {"C=/c"}, "drive C: is mounted already"},
        {"[autoexec]\nimgmount c /c.img\nimgmount -u c\nmount c /c\n", {"C=/c"}, ""},
        {"[autoexec]\nimgmount d /cd.cue\nmount c /c\n", {"C=/c"}, "drive D: a CD-ROM image is left out"},
        {"[autoexec]\nimgmount d /cd.img -t cdrom\nmount c /c\n", {"C=/c"}, "a CD-ROM image is left out"},
        {"[autoexec]\nimgmount d /raw.img -fs none\nmount c /c\n", {"C=/c"}, "(imgmount -fs none) is left out"},
        {"[autoexec]\nimgmount 2 /boot.img -t hdd -fs none\nmount c /c\n", {"C=/c"}, "by drive number"},
        // DOSBox-X: a RAM drive, its disk formats (told by their contents, not
        // their names), and options that take a value.
        {"[autoexec]\nimgmount d -t ram -size 8192\nmount c /c\n", {"C=/c"}, "drive D: a RAM drive is left out"},
        {"[autoexec]\nIMGMOUNT C \"hdd.vhd\" -t hdd -ide 1m\nimgmount d data.qcow2\n",
         {"C=hdd.vhd", "D=data.qcow2"}, ""},
        {"[autoexec]\nimgmount c hdd.img -o partidx=1 -bootcd e -el-torito e\n", {"C=hdd.img"}, ""},
        // A configuration written on Windows names Windows paths.
        {"[autoexec]\nimgmount a \"C:\\DOSBox-X\\floppy.img\" -t floppy\nmount c /c\n", {"C=/c"},
         "line 2: C:\\DOSBox-X\\floppy.img is a Windows path, which names nothing here; this line is left out"},
        {"[autoexec]\nmount d \\\\server\\games\nmount c /c\n", {"C=/c"}, "is a Windows path"},
    };
    for (const Case& c : cases) {
        const ConfDrives read = read_dosbox_conf(c.text, home_is_u);
        EXPECT_EQ(read.error, "") << c.text;
        EXPECT_EQ(spelled(read.drives), c.drives) << c.text;
        // In this table /c is the one folder that a plain mount line puts on a drive; every other
        // expected drive comes from imgmount and must be marked as an image.
        for (const DriveMapping& drive : read.drives)
            EXPECT_EQ(drive.image, drive.host_folder != "/c") << c.text;
        if (c.note_part.empty()) {
            EXPECT_TRUE(read.notes.empty()) << c.text;
        } else {
            // Exactly one note, so a line that is left out is not reported twice and the usable
            // line beside it adds none.
            ASSERT_EQ(read.notes.size(), 1u) << c.text;
            EXPECT_NE(read.notes[0].find(c.note_part), std::string::npos) << read.notes[0];
        }
    }
    // A missing file name is an error and not a note, unlike the lines above that are complete but
    // of no use here.
    EXPECT_NE(read_dosbox_conf("[autoexec]\nimgmount c\n", home_is_u).error.find("line 2: expected imgmount X FILE"),
              std::string::npos);
}

// The emulator's read-only mounts are write-protected drives, each with a
// note; every other mount takes writes.
TEST(DosboxConf, ReadOnlyMountsAreWriteProtectedDrives)
{
    struct Case {
        std::string_view text;
        std::vector<std::string> drives;
        std::vector<std::string> notes;
    };
    // The flag counts before or after the letter and in either case, and for folders as well as
    // images.
    const Case cases[] = {
        {"[autoexec]\nmount c /dos/c -ro\nmount d /dos/d\n",
         {"C=/dos/c,ro", "D=/dos/d"},
         {"line 2: drive C: (/dos/c) is write-protected (-ro), so nothing is written to it"}},
        {"[autoexec]\nMOUNT -RO A /dos/a -t floppy\n", {"A=/dos/a,floppy,ro"},
         {"line 2: drive A: (/dos/a) is write-protected (-ro), so nothing is written to it"}},
        {"[autoexec]\nimgmount c hd.img -t hdd -ro -size 512,63,16,130\nimgmount a a.img -t floppy\n",
         {"C=hd.img,ro", "A=a.img,floppy"},
         {"line 2: drive C: (hd.img) is write-protected (-ro), so nothing is written to it"}},
        // A value that happens to read "-ro" is the option's value, not the flag.
        {"[autoexec]\nmount c /dos/c -label -ro\n", {"C=/dos/c"}, {}},
        // A read-only mount left out, or unmounted, protects nothing.
        {"[autoexec]\nmount c /dos/c\nmount c /other -ro\n", {"C=/dos/c"},
         {"line 3: drive C: is mounted already; this mount is left out"}},
    };
    for (const Case& c : cases) {
        const ConfDrives read = read_dosbox_conf(c.text, home_is_u);
        EXPECT_EQ(read.error, "") << c.text;
        EXPECT_EQ(spelled(read.drives), c.drives) << c.text;
        // The whole list is compared, not a part of one note as in the tables above, so a writable
        // drive such as D: in the first row must add no note of its own.
        EXPECT_EQ(read.notes, c.notes) << c.text;
    }
}

TEST(DosboxConf, Errors)
{
    struct Case {
        std::string_view text;
        const char* (*environment)(const char*);
        std::string_view error_part;
    };
    const Case cases[] = {
        {"", home_is_u, "no mount X DIR line in its [autoexec] section"},
        {"[sdl]\nfullscreen=true\n", home_is_u, "no mount X DIR line"},
        {"[autoexec]\nmount c\n", home_is_u, "line 2: expected mount X DIR"},
        {"[autoexec]\nmount cc /c\n", home_is_u, "line 2: expected mount X DIR"},
        {"[autoexec]\nmount 1 /c\n", home_is_u, "line 2: expected mount X DIR"},
        {"[autoexec]\n\nmount c \"\"\n", home_is_u, "line 3: the folder is empty"},
        {"[autoexec]\nmount c ~/dos\n", no_home, "line 2: ~/dos: HOME is not set"},
    };
    for (const Case& c : cases) {
        const ConfDrives read = read_dosbox_conf(c.text, c.environment);
        EXPECT_NE(read.error.find(c.error_part), std::string::npos) << c.text << " gave: " << read.error;
    }
}

TEST(DosboxConf, CommandLineDrivesOverrideOneLetterEach)
{
    // The given A: takes the place of the configured one as a whole, its kind included, so the
    // expected text has no floppy ending. It keeps the second position, C: is untouched, and D:,
    // new to the list, goes to the end.
    const std::vector<DriveMapping> conf = {{'C', "/conf/c", DriveKind::fixed, FolderCreation::must_exist},
                                            {'A', "/conf/a", DriveKind::diskette, FolderCreation::must_exist}};
    const std::vector<DriveMapping> given = {{'A', "/mine/a", DriveKind::fixed, FolderCreation::must_exist},
                                             {'D', "/mine/d", DriveKind::fixed, FolderCreation::must_exist}};
    EXPECT_EQ(spelled(with_overrides(conf, given)), (std::vector<std::string>{"C=/conf/c", "A=/mine/a", "D=/mine/d"}));
}

}  // namespace
}  // namespace zuz::frontend
