/*
 * Hands argument lists to parse_launcher_options and checks what comes back: an error text, empty
 * on success, beside the options that were filled in. Option names, values and drive
 * specifications are judged as text alone, so the paths used here need not exist. Successful
 * parses are compared field by field, while refused ones are checked by a part of their message.
 * The drive mappings gathered this way are what the machine setup later plans and mounts.
 */
#include "frontend/launcher/launcher_options.h"

#include <gtest/gtest.h>

namespace zuz::frontend {
namespace {

using platform::DriveKind;

TEST(LauncherOptions, ReadsEveryOption)
{
    // Both spellings of a value are mixed on purpose. In "--drive=A=/media/disk,floppy" only the
    // first "=" parts the option from its value, so the second is left to part the letter from the
    // path. A lone "-" is fine as the value of --keys, though it is refused as an argument of its
    // own.
    const ParsedOptions parsed = parse_launcher_options(
        {"--drive", "c=/srv/dos c", "--drive=A=/media/disk,floppy", "--drive", "d=/x,y", "--start-dir",
         "c:\\CP10", "--keys", "-", "--screen-log=t.log", "--record", "r.keys", "--emulator-conf", "86box.cfg"});
    ASSERT_EQ(parsed.error, "");
    const LauncherOptions& options = parsed.options;
    // The checks below index up to drives[2], so a wrong count has to end the test here.
    ASSERT_EQ(options.drives.size(), 3u);
    // The letter was given as "c": letters are folded to upper case, which also lets a second
    // mapping of the same drive be noticed.
    EXPECT_EQ(options.drives[0].letter, 'C');
    EXPECT_EQ(options.drives[0].host_folder, "/srv/dos c");
    EXPECT_EQ(options.drives[0].kind, DriveKind::fixed);
    // Drives keep the order of the command line, here C, A, D, and are not sorted by letter.
    EXPECT_EQ(options.drives[1].letter, 'A');
    EXPECT_EQ(options.drives[1].host_folder, "/media/disk");
    EXPECT_EQ(options.drives[1].kind, DriveKind::diskette);
    // ",y" is no known suffix, so the comma and what follows stay in the path.
    EXPECT_EQ(options.drives[2].host_folder, "/x,y");
    // The start directory's drive letter is folded to upper case as well.
    EXPECT_EQ(options.start_dir, "C:\\CP10");
    EXPECT_EQ(options.keys_file, "-");
    EXPECT_EQ(options.screen_log, "t.log");
    EXPECT_EQ(options.record, "r.keys");
    EXPECT_EQ(options.emulator_conf, "86box.cfg");
    // The option's old name names the same file.
    EXPECT_EQ(parse_launcher_options({"--dosbox-conf=dosbox.conf"}).options.emulator_conf, "dosbox.conf");
    EXPECT_FALSE(options.help);
}

// ",floppy" and ",ro" end a drive's path in either order, each at most
// once; anything else after a comma is part of the path.
TEST(LauncherOptions, DriveSuffixes)
{
    struct Case {
        std::string_view value;
        std::string_view path;
        DriveKind kind;
        bool write_protected;
    };
    // Suffixes are matched in lower case at the very end of the value. "C=/dos/c,ro," ends in a
    // bare comma, so nothing is taken off and the earlier ",ro" stays in the path; in "C=/x,ro/c"
    // the text after the comma is "ro/c". The "@2" of an image also stays in the path at this
    // stage.
    const Case cases[] = {
        {"C=/dos/c", "/dos/c", DriveKind::fixed, false},
        {"C=/dos/c,ro", "/dos/c", DriveKind::fixed, true},
        {"C=hd.img@2,ro", "hd.img@2", DriveKind::fixed, true},
        {"A=a.img,floppy,ro", "a.img", DriveKind::diskette, true},
        {"A=a.img,ro,floppy", "a.img", DriveKind::diskette, true},
        {"A=/dos/a,floppy", "/dos/a", DriveKind::diskette, false},
        {"C=/dos/c,RO", "/dos/c,RO", DriveKind::fixed, false},
        {"C=/dos/c,rw", "/dos/c,rw", DriveKind::fixed, false},
        {"C=/dos/c,ro,", "/dos/c,ro,", DriveKind::fixed, false},
        {"C=/x,ro/c", "/x,ro/c", DriveKind::fixed, false},
    };
    for (const Case& c : cases) {
        const ParsedOptions parsed = parse_launcher_options({"--drive", std::string(c.value)});
        ASSERT_EQ(parsed.error, "") << c.value;
        ASSERT_EQ(parsed.options.drives.size(), 1u) << c.value;
        const DriveMapping& drive = parsed.options.drives[0];
        EXPECT_EQ(drive.host_folder, c.path) << c.value;
        EXPECT_EQ(drive.kind, c.kind) << c.value;
        EXPECT_EQ(drive.write_protected, c.write_protected) << c.value;
    }
}

// An empty drive list is no error: plan_drives answers it with the per-user A: and C:. The key
// file and the start directory stay unset, which is distinct from an empty text.
TEST(LauncherOptions, NothingGivenIsAnInteractiveRunOnThePerUserMachine)
{
    const ParsedOptions parsed = parse_launcher_options({});
    EXPECT_EQ(parsed.error, "");
    EXPECT_TRUE(parsed.options.drives.empty());
    EXPECT_FALSE(parsed.options.keys_file);
    EXPECT_FALSE(parsed.options.start_dir);
}

TEST(LauncherOptions, HelpAndVersion)
{
    EXPECT_TRUE(parse_launcher_options({"--help"}).options.help);
    EXPECT_TRUE(parse_launcher_options({"-h"}).options.help);
    EXPECT_TRUE(parse_launcher_options({"--version"}).options.version);
}

TEST(LauncherOptions, DemoAsksForTheThrowAwayMachine)
{
    // --demo goes together with a key script; only options that name drives or a machine of their
    // own clash with it.
    const ParsedOptions parsed = parse_launcher_options({"--demo", "--keys", "run.keys"});
    EXPECT_EQ(parsed.error, "");
    EXPECT_TRUE(parsed.options.demo);
    EXPECT_FALSE(parse_launcher_options({}).options.demo);
    EXPECT_NE(usage_text().find("--demo"), std::string::npos);
}

TEST(LauncherOptions, Errors)
{
    struct Case {
        std::vector<std::string> args;
        std::string_view error;
    };
    // An empty value counts as a missing one, both in "--keys=" and as an empty argument of its
    // own. Repeats are found across spellings: "--record a" clashes with "--record=b", "c=/x" with
    // "C=/y", and --dosbox-conf with --emulator-conf, because the two fill one setting.
    const Case cases[] = {
        {{"--frobnicate"}, "unknown option --frobnicate"},
        {{"-x"}, "unknown option -x"},
        {{"intro.keys"}, "unexpected argument intro.keys"},
        {{"-"}, "unexpected argument -"},
        {{"--keys"}, "--keys needs a value"},
        {{"--keys="}, "--keys needs a value"},
        {{"--screen-log", ""}, "--screen-log needs a value"},
        {{"--help=yes"}, "--help takes no value"},
        {{"--keys", "a", "--keys", "b"}, "--keys is given twice"},
        {{"--record", "a", "--record=b"}, "--record is given twice"},
        {{"--drive", "C"}, "expected X=DIR"},
        {{"--drive", "C:/x"}, "expected X=DIR"},
        {{"--drive", "1=/x"}, "expected X=DIR"},
        {{"--drive", "CD=/x"}, "expected X=DIR"},
        {{"--drive", "A=,floppy"}, "the folder is missing"},
        {{"--drive", "C=,ro"}, "--drive C=,ro: the folder is missing"},
        {{"--drive", "A=,ro,floppy"}, "--drive A=,ro,floppy: the folder is missing"},
        {{"--drive", "C=/x,ro,ro"}, "--drive C=/x,ro,ro: ,ro is given twice"},
        {{"--drive", "A=/x,floppy,ro,floppy"}, "--drive A=/x,floppy,ro,floppy: ,floppy is given twice"},
        {{"--drive", "c=/x", "--drive", "C=/y"}, "drive C: is mapped twice"},
        {{"--start-dir", "C:"}, "expected a full DOS path"},
        {{"--start-dir", "CP10"}, "expected a full DOS path"},
        {{"--start-dir", "C:CP10"}, "expected a full DOS path"},
        {{"--start-dir", "C:\\", "--start-dir", "C:\\"}, "--start-dir is given twice"},
        {{"--demo=yes"}, "--demo takes no value"},
        {{"--dosbox-conf", "-"}, "--dosbox-conf -: name the configuration file"},
        {{"--emulator-conf", "-"}, "--emulator-conf -: name the configuration file"},
        {{"--dosbox-conf", "a", "--dosbox-conf", "b"}, "--emulator-conf (or --dosbox-conf) is given twice"},
        {{"--emulator-conf", "a", "--dosbox-conf", "b"}, "--emulator-conf (or --dosbox-conf) is given twice"},
        // Refused before any file is read, whatever the order.
        {{"--demo", "--drive", "C=/c"}, "--demo makes its own drives; it cannot be given with --drive or --emulator-conf"},
        {{"--dosbox-conf", "/dev/zero", "--demo"}, "--demo makes its own drives"},
    };
    for (const Case& c : cases) {
        const ParsedOptions parsed = parse_launcher_options(c.args);
        // Only a part of the message is compared, so a case may leave out the option and value
        // that stand before it. The failure text uses front(), so a case needs at least one
        // argument.
        EXPECT_NE(parsed.error.find(c.error), std::string::npos)
            << c.args.front() << ": expected \"" << c.error << "\", got \"" << parsed.error << "\"";
    }
}

}  // namespace
}  // namespace zuz::frontend
