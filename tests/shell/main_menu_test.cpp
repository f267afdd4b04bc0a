/*
 * Runs the main menu from start to exit on typed keys and checks what it leaves behind. A test
 * first prepares drives and files, then queues keys and pictures of the screen in one sequence,
 * and only then calls run_menu, which works through that sequence. A picture therefore shows the
 * screen at its place between the keys, and `seen` is empty until the menu runs. Afterwards the
 * tests compare status line, colours, settings, host files, drive events, beeps and pauses. The
 * key strings must also lead out of the menu, which is why they usually end in "8Y".
 */
#include "shell/main_menu.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "files/drive_check.h"
#include "shell/program.h"
#include "support/screen_look.h"
#include "support/test_session.h"

namespace zuz {
namespace {

using namespace std::string_literals;
using testing::at_column;
using testing::bright_at;
using testing::look;
using testing::padded;
using testing::Seen;
using testing::TestSession;

// Runs the menu as the program does, with the critical-error handler in
// place, on the typed keys; every key must be used up.
void run_menu(TestSession& t)
{
    install_critical_error_handler(t.session);
    run_main_menu(t.session);
    EXPECT_FALSE(t.console.keys_left()) << "the menu ended before all keys were taken";
}

TEST(MainMenu, FirstScreenShowsTheDefaults)
{
    TestSession t;
    std::vector<Seen> seen;
    // Queued ahead of the first key, so the picture is of the menu as it first appears, before the
    // 8 is taken.
    look(t, seen);
    t.console.type("8Y");
    run_menu(t);
    ASSERT_EQ(seen.size(), 1u);
    const Seen& menu = seen[0];

    // The column pairs are inclusive and count from 1. In row 4, column 5 is the digit, column 9
    // the S of "Select", and 40 to 66 the 27 characters of the device name. The second pair marks
    // one letter of each entry, such as the Z of "ZUZ" in column 16 of row 12.
    const testing::ExpectedRow rows[] = {
        {1, at_column(55, "ZUZ Installation", "ZUZ Installation Problems?"), bright_at({{1, 16}})},
        {2, at_column(55, "", "(800) XXX.XXXX"), bright_at({})},
        {3, padded(""), bright_at({})},
        {4, at_column(40, "    1 - Select Color Device", "Epson LQ 2500 Color Printer"),
         bright_at({{5, 5}, {9, 9}, {40, 66}})},
        {6, at_column(40, "    2 - Select CONFIG.SYS Location", "C:\\"), bright_at({{5, 5}, {11, 11}, {40, 42}})},
        {8, padded("    3 - Save Current AUTOEXEC.BAT"), bright_at({{5, 5}, {22, 22}})},
        {10, padded("    4 - Save Current CONFIG.SYS"), bright_at({{5, 5}, {22, 22}})},
        {12, at_column(40, "    5 - Select ZUZ Files Location", "C:\\CP10\\ZUZ"),
         bright_at({{5, 5}, {16, 16}, {40, 50}})},
        {14, padded("    6 - Copy ZUZ Files To Directory"), bright_at({{5, 5}, {18, 18}})},
        {16, padded("    7 - Complete Installation"), bright_at({{5, 5}, {18, 18}})},
        {18, padded("    8 - Exit"), bright_at({{5, 5}, {9, 9}})},
        {19, padded(""), bright_at({})},
        {24, padded(""), bright_at({})},
        {25, padded("Selection: 0"), bright_at({{1, 12}})},
    };
    testing::expect_rows(menu, rows);
    // The cursor rests on the default 0 of "Selection: 0", so a typed digit would replace it.
    EXPECT_EQ(menu.cursor_column, 12);
    EXPECT_EQ(menu.cursor_row, 25);
    EXPECT_EQ(t.session.settings.device_code, 105);
}

TEST(MainMenu, LeavingKeysAskTheExitQuestion)
{
    for (std::string_view key : {"8", "E", "e", "0", "<Enter>", "<Space>", "<F1>", "<F7>"}) {
        SCOPED_TRACE(key);
        TestSession t;
        std::vector<Seen> seen;
        t.console.type(key);
        // The picture is taken after the key and before the Y, while the question waits for its
        // answer.
        look(t, seen);
        t.console.type("Y");
        run_menu(t);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].row(25), padded("Exit without completing installation? (Y/N) Yes"));
        EXPECT_EQ(seen[0].attribute_row(25), bright_at({{1, 47}}));
        // The question with its trailing blank takes 44 columns, so the cursor stands on the Y of
        // the proposed "Yes", which fills 45 to 47.
        EXPECT_EQ(seen[0].cursor_column, 45);
    }
}

TEST(MainMenu, NoAtTheExitQuestionKeepsTheMenu)
{
    for (std::string_view answer : {"N", "0", "<F1>", "<F7>"}) {
        SCOPED_TRACE(answer);
        TestSession t;
        std::vector<Seen> seen;
        t.console.type("8");
        t.console.type(answer);
        // Shows the menu after the refusal, with its default selection back in row 25. The second
        // 8 then asks again, and the space bar accepts the proposed "Yes".
        look(t, seen);
        t.console.type("8<Space>");
        run_menu(t);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].row(25), padded("Selection: 0"));
    }
}

TEST(MainMenu, KeysOutsideTheMenuDoNothing)
{
    TestSession t;
    std::vector<Seen> seen;
    // None of these keys may open a prompt or the exit question. If one did, row 25 of the picture
    // would no longer show the default selection.
    t.console.type("9<Up><F2>X#");
    look(t, seen);
    t.console.type("8Y");
    run_menu(t);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].row(25), padded("Selection: 0"));
    EXPECT_EQ(t.console.beeps, 0);
}

TEST(MainMenu, DrivePromptTakesALetter)
{
    struct Case {
        std::string_view keys;
        char drive;
    };
    constexpr Case cases[] = {
        {"d", 'D'}, {"Z", 'Z'}, {"5<Left>d", 'D'}, {"<Enter>", 'C'}, {"<Space>", 'C'}, {"0", 'C'}, {"<F1>", 'C'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        TestSession t;
        std::vector<Seen> seen;
        t.console.type("2");
        look(t, seen);
        t.console.type(c.keys);
        // The second picture comes after the answer, when the menu is shown again with the chosen
        // drive in row 6.
        look(t, seen);
        t.console.type("8Y");
        run_menu(t);
        EXPECT_EQ(t.session.settings.config_drive, c.drive);
        ASSERT_EQ(seen.size(), 2u);
        // The prompt line is cleared in the bright colour before it is written.
        EXPECT_EQ(seen[0].row(25), padded("Enter CONFIG.SYS drive: C"));
        EXPECT_EQ(seen[0].attribute_row(25), bright_at({{1, 80}}));
        EXPECT_EQ(seen[0].cursor_column, 25);
        EXPECT_EQ(seen[1].row(6), at_column(40, "    2 - Select CONFIG.SYS Location", std::string(1, c.drive) + ":\\"));
    }
}

TEST(MainMenu, TheDriveNamesTheStartUpFiles)
{
    TestSession t;
    t.mount_fixed('D');
    t.write_host_file('D', "AUTOEXEC.BAT", "PROMPT $P$G\r\n");
    // The drive letter needs no Enter, so the 3 already goes to the menu. Both the source and the
    // proposed name must then be on D:.
    t.console.type("2d3<Enter>8Y");
    run_menu(t);
    EXPECT_EQ(t.read_host_file('D', "AUTOEXEC.SAV"), "PROMPT $P$G\r\n");
    EXPECT_FALSE(t.host_exists('C', "AUTOEXEC.SAV"));
}

// ---- Saving a copy of a start-up file -----------------------------------

const std::string autoexec_text = "@ECHO OFF\r\nPATH C:\\DOS\nSET TEMP=C:\\TMP\r\n";
// The copy is made as text: the bare line feed after "C:\DOS" becomes a carriage return and line
// feed, while the existing pairs are not doubled.
const std::string autoexec_on_disk = "@ECHO OFF\r\nPATH C:\\DOS\r\nSET TEMP=C:\\TMP\r\n";

TEST(SaveCopy, ProposedNameCopiesAsText)
{
    TestSession t;
    t.write_host_file('C', "AUTOEXEC.BAT", autoexec_text);
    std::vector<Seen> seen;
    t.console.type("3");
    look(t, seen);
    t.console.type("<Enter>8Y");
    run_menu(t);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].row(25), padded("Enter path and name for saved file: C:\\AUTOEXEC.SAV"));
    EXPECT_EQ(t.read_host_file('C', "AUTOEXEC.SAV"), autoexec_on_disk);
    // The source keeps its bare line feed, so the conversion applies to the copy alone.
    EXPECT_EQ(t.read_host_file('C', "AUTOEXEC.BAT"), autoexec_text);
    // The copy is put in place whole, under its name, in one step.
    EXPECT_EQ(t.drive_events.lines,
              (std::vector<std::string>{"wrote C:\\AUTOEXEC.SAV"}));
    EXPECT_EQ(t.console.beeps, 0);
    // Messages on the status line come with a beep and a pause. Neither is expected when the copy
    // succeeds.
    EXPECT_TRUE(t.console.pauses_ms.empty());
}

TEST(SaveCopy, LongLinesAndTheEndOfFileMarker)
{
    TestSession t;
    const std::string long_line(450, 'x');
    // The marker 0x1A ends the text, so neither it nor what follows is copied. The literal is
    // split there because the "af" of "after" would otherwise be read as more digits of the
    // escape. The line of 450 characters must come through unbroken.
    t.write_host_file('C', "CONFIG.SYS", long_line + "\nFILES=20\n\x1A" + "after the end\n");
    t.console.type("4<Enter>8Y");
    run_menu(t);
    EXPECT_EQ(t.read_host_file('C', "CONFIG.SAV"), long_line + "\r\nFILES=20\r\n");
}

TEST(SaveCopy, LowerCaseNameIsSavedInUpperCaseAfterTheDirectoryIsMade)
{
    TestSession t;
    t.write_host_file('C', "CONFIG.SYS", "FILES=30\r\n");
    std::vector<Seen> seen;
    // <C-End> empties the proposed name, so the path that follows is the whole entry. Without it
    // the typed text would be joined to the proposal.
    t.console.type("4<C-End>c:\\backup\\config.sav<Enter>");
    look(t, seen);
    // The first Y has the directory created. The 8 and the second Y then leave the menu.
    t.console.type("Y8Y");
    run_menu(t);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].row(25), padded("C:\\BACKUP does not exist.  Create? (Y/N) Yes"));
    EXPECT_EQ(t.read_host_file('C', "BACKUP/CONFIG.SAV"), "FILES=30\r\n");
}

TEST(SaveCopy, DirectoryNotMadeMeansNotSaved)
{
    TestSession t;
    t.write_host_file('C', "CONFIG.SYS", "FILES=30\r\n");
    t.console.type("4<C-End>C:\\BACKUP\\CONFIG.SAV<Enter>N8Y");
    run_menu(t);
    EXPECT_FALSE(t.host_exists('C', "BACKUP"));
    // Refusing the directory also gives up the copy, which is reported by one beep and a pause of
    // two seconds.
    EXPECT_EQ(t.console.beeps, 1);
    EXPECT_EQ(t.console.pauses_ms, std::vector<int>{2000});
}

TEST(SaveCopy, ExistingCopyIsOverwrittenOnlyOnYes)
{
    struct Case {
        std::string_view answer;
        bool overwritten;
    };
    constexpr Case cases[] = {
        {"Y", true}, {"<Enter>", true}, {"<Space>", true}, {"N", false}, {"0", false}, {"<F1>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        TestSession t;
        t.write_host_file('C', "AUTOEXEC.BAT", autoexec_text);
        t.write_host_file('C', "AUTOEXEC.SAV", "older copy\r\n");
        std::vector<Seen> seen;
        t.console.type("3<Enter>");
        look(t, seen);
        t.console.type(c.answer);
        t.console.type("8Y");
        run_menu(t);
        ASSERT_EQ(seen.size(), 1u);
        // Asked in the colour the name entry left: bright, cleared line included.
        EXPECT_EQ(seen[0].row(25), padded("File exists.  Overwrite? (Y/N) Yes"));
        EXPECT_EQ(seen[0].attribute_row(25), bright_at({{1, 80}}));
        EXPECT_EQ(t.read_host_file('C', "AUTOEXEC.SAV"), c.overwritten ? autoexec_on_disk : "older copy\r\n");
        // A refusal is reported like a copy that was not made, with one beep. Overwriting stays
        // silent.
        EXPECT_EQ(t.console.beeps, c.overwritten ? 0 : 1);
    }
}

TEST(SaveCopy, OverwriteQuestionAfterTheDiskPromptIsInTheNormalColour)
{
    TestSession t;
    t.write_host_file('C', "AUTOEXEC.BAT", autoexec_text);
    t.mount_diskette('A', testing::Disk::in);
    t.write_host_file('A', "AUTOEXEC.SAV", "on the diskette\r\n");
    // The older copy is written first and the diskette taken out afterwards, so the drive is empty
    // when the menu turns to it.
    t.eject_disk('A');
    std::vector<Seen> seen;
    // The diskette goes back in before the first picture. The 1 typed after that leads on to the
    // overwrite question, which the second picture shows.
    t.console.type("3<C-End>a:\\autoexec.sav<Enter><Insert:A>");
    look(t, seen);
    t.console.type("1");
    look(t, seen);
    t.console.type("N8Y");
    run_menu(t);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].row(25), padded("File exists.  Overwrite? (Y/N) Yes"));
    // All 80 columns are in the normal colour. Without a disk prompt in between, the same question
    // appears in the bright colour of the name entry.
    EXPECT_EQ(seen[1].attribute_row(25), std::string(80, 'n'));
    EXPECT_EQ(t.read_host_file('A', "AUTOEXEC.SAV"), "on the diskette\r\n");
}

TEST(SaveCopy, EntriesThatSaveNothing)
{
    struct Case {
        std::string_view name;
        std::string_view keys;
        int beeps;
    };
    // F1 leaves without a sound even after editing. An empty entry beeps once, and a name that
    // lacks a drive with a backslash after it beeps twice.
    constexpr Case cases[] = {
        {"F1 abandons silently", "<F1>", 0},
        {"F1 after editing", "<End>XX<F1>", 0},
        {"empty entry", "<C-End><Enter>", 1},
        {"no drive in the name", "<C-End>AUTOEXEC.SAV<Enter>", 2},
        {"drive without backslash", "<C-End>C:AUTOEXEC.SAV<Enter>", 2},
        {"root without drive", "<C-End>\\AUTOEXEC.SAV<Enter>", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSession t;
        t.write_host_file('C', "AUTOEXEC.BAT", autoexec_text);
        t.console.type("3");
        t.console.type(c.keys);
        t.console.type("8Y");
        run_menu(t);
        EXPECT_EQ(t.console.beeps, c.beeps);
        // Each beep goes with one pause, so a message cannot be beeped for and then vanish at
        // once.
        EXPECT_EQ(t.console.pauses_ms.size(), static_cast<std::size_t>(c.beeps));
        EXPECT_TRUE(t.drive_events.lines.empty());
    }
}

TEST(SaveCopy, MissingStartUpFileWritesNothingAndSaysNothing)
{
    TestSession t;
    // The proposed name is accepted, but C: has no AUTOEXEC.BAT to copy. The menu simply goes on,
    // with no message to wait for.
    t.console.type("3<Enter>8Y");
    run_menu(t);
    EXPECT_FALSE(t.host_exists('C', "AUTOEXEC.SAV"));
    EXPECT_EQ(t.console.beeps, 0);
    EXPECT_TRUE(t.drive_events.lines.empty());
}

TEST(SaveCopy, RootOfADriveIsCheckedForABareDriveName)
{
    TestSession t;
    t.write_host_file('C', "CONFIG.SYS", "FILES=30\r\n");
    // The directory part of this name is the root of C:. No question about creating it may appear,
    // since the keys hold no answer and the 8 has to reach the menu.
    t.console.type("4<C-End>C:\\CONFIG.OLD<Enter>8Y");
    run_menu(t);
    EXPECT_EQ(t.read_host_file('C', "CONFIG.OLD"), "FILES=30\r\n");
}

TEST(SaveCopy, ADirectoryAsTheNameIsNotSaved)
{
    TestSession t;
    t.write_host_file('C', "AUTOEXEC.BAT", autoexec_text);
    t.make_host_directory('C', "BACKUP");
    t.console.type("3<C-End>C:\\BACKUP<Enter>8Y");
    run_menu(t);
    EXPECT_EQ(t.console.beeps, 1);
    // The listing is compared as a whole, so a leftover temporary file would fail the test as well
    // as a changed name.
    EXPECT_EQ(t.host_entries('C'), (std::vector<std::string>{"AUTOEXEC.BAT", "BACKUP"}));
    EXPECT_TRUE(t.host_entries('C', "BACKUP").empty());
}

TEST(SaveCopy, CopyOverItsOwnSourceKeepsTheFile)
{
    TestSession t;
    t.write_host_file('C', "AUTOEXEC.BAT", autoexec_on_disk);
    // The source itself counts as the existing file, so the first Y answers the overwrite
    // question. Its line ends are already carriage return and line feed, which makes a text copy
    // of it identical byte for byte.
    t.console.type("3<C-End>C:\\AUTOEXEC.BAT<Enter>Y8Y");
    run_menu(t);
    EXPECT_EQ(t.read_host_file('C', "AUTOEXEC.BAT"), autoexec_on_disk);
}

// ---- The ZUZ drivers path -------------------------------------------------

TEST(ZuzLocation, TypedPathIsStoredInUpperCase)
{
    TestSession t;
    // With the directory in place no question about creating it follows, and the 8 after the path
    // goes to the menu.
    t.make_host_directory('C', "TOOLS");
    std::vector<Seen> seen;
    t.console.type("5");
    look(t, seen);
    t.console.type("<C-End>c:\\tools<Enter>8Y");
    run_menu(t);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].row(25), padded("Enter ZUZ drivers path: C:\\CP10\\ZUZ"));
    // The prompt takes 24 columns and the proposed path 11, so the bright part ends at column 35.
    EXPECT_EQ(seen[0].attribute_row(25), bright_at({{1, 35}}));
    EXPECT_EQ(t.session.settings.zuz_path, "C:\\TOOLS");
}

TEST(ZuzLocation, ChosenByItsDigitTheZOfZuzAndTheOldG)
{
    for (const std::string_view key : {"5", "Z", "z", "G", "g"}) {
        TestSession t;
        t.make_host_directory('C', "TOOLS");
        // Every key has to open the same prompt. If one did not, the path typed next would go to
        // the menu and the setting would keep its default.
        t.console.type(key);
        t.console.type("<C-End>c:\\tools<Enter>8Y");
        run_menu(t);
        EXPECT_EQ(t.session.settings.zuz_path, "C:\\TOOLS") << key;
    }
}

TEST(ZuzLocation, PathKeptUnlessTheCheckAgrees)
{
    struct Case {
        std::string_view name;
        std::string_view keys;
        std::string_view path;
    };
    // The path changes only after the directory check agrees. One Y creates both levels of
    // "c:\new\zuz". In the last case the default directory does not exist yet, so the first Enter
    // accepts the path and the second the creation.
    constexpr Case cases[] = {
        {"F1", "<End>\\NEW<F1>", "C:\\CP10\\ZUZ"},
        {"no drive", "<C-End>ZUZ<Enter>", "C:\\CP10\\ZUZ"},
        {"creation refused", "<C-End>c:\\new<Enter>N", "C:\\CP10\\ZUZ"},
        {"created", "<C-End>c:\\new\\zuz<Enter>Y", "C:\\NEW\\ZUZ"},
        {"accepted as shown", "<Enter><Enter>", "C:\\CP10\\ZUZ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSession t;
        t.console.type("5");
        t.console.type(c.keys);
        t.console.type("8Y");
        run_menu(t);
        EXPECT_EQ(t.session.settings.zuz_path.view(), c.path);
    }
}

// ---- Complete Installation ------------------------------------------------

TEST(CompleteInstallation, ConfirmedItShowsTheRebootNoticeAndExitAsksNoMore)
{
    TestSession t;
    t.make_host_directory('C', "CP10/ZUZ");
    std::vector<Seen> seen;
    t.console.type("7");
    look(t, seen);
    // Y confirms, any key leaves the reboot notice, and 0 then leaves at once.
    t.console.type("Y<Enter>0");
    run_menu(t);
    ASSERT_EQ(seen.size(), 1u);
    const std::string question = "Complete installation by modifiying CONFIG.SYS and AUTOEXEC.BAT? (Y/N) ";
    EXPECT_EQ(seen[0].row(25), padded(question + "Yes"));
    // The bright part covers the question and the three letters of "Yes": 71 columns and 3 more,
    // up to column 74.
    EXPECT_EQ(seen[0].attribute_row(25), bright_at({{1, static_cast<int>(question.size()) + 3}}));
}

TEST(CompleteInstallation, NoChangesNothing)
{
    for (std::string_view answer : {"N", "0", "<F1>"}) {
        SCOPED_TRACE(answer);
        TestSession t;
        std::vector<Seen> seen;
        t.console.type("7");
        t.console.type(answer);
        // After a refusal the installation still counts as incomplete, so the 8 must bring up the
        // exit question, and the picture catches it before the Y.
        t.console.type("8");
        look(t, seen);
        t.console.type("Y");
        run_menu(t);
        ASSERT_EQ(seen.size(), 1u);
        // Compares only the 37 characters of the question itself and leaves out the choice and the
        // answer behind it.
        EXPECT_EQ(seen[0].row(25).substr(0, 37), "Exit without completing installation?");
        EXPECT_TRUE(t.drive_events.lines.empty());
    }
}

TEST(CompleteInstallation, ConfirmedItChangesTheThreeFilesInTheirOrder)
{
    TestSession t;
    t.write_host_file('C', "CONFIG.SYS", "FILES=30\r\n");
    t.write_host_file('C', "AUTOEXEC.BAT", "@ECHO OFF\r\n");
    t.make_host_directory('C', "CP10/ZUZ");
    t.console.type("7Y<Enter>8");
    run_menu(t);
    // Each start-up file is written in full under a temporary name and then renamed over the old
    // one, so its name never stands for a half-written file. Both use the same temporary name, so
    // the first rename has to come before the second write. CGI.CFG is written last, directly
    // under its own name.
    EXPECT_EQ(t.drive_events.lines,
              (std::vector<std::string>{"wrote C:\\ROREVUVA.TMP", "renamed C:\\ROREVUVA.TMP C:\\CONFIG.SYS",
                                        "wrote C:\\ROREVUVA.TMP", "renamed C:\\ROREVUVA.TMP C:\\AUTOEXEC.BAT",
                                        "wrote C:\\CP10\\ZUZ\\CGI.CFG"}));
    // Only the reboot notice's beep.
    EXPECT_EQ(t.console.beeps, 1);
}

TEST(CompleteInstallation, ADeviceWithoutADriverFileChangesNoFileAndSaysSo)
{
    TestSession t;
    // The s suffix makes a string that keeps the zero bytes near the end. As a plain literal the
    // text would stop at the first of them. The second line selects the device whose name is
    // checked below.
    t.write_host_file('C', "RADOVIVI.SET",
                      "C:\\CP10\\ZUZ\r\n112\r\nLPT1\r\nLANDSCAPE\r\nA\r\n0\r\nN/A\r\nON\r\nOFF\r\n"
                      "NONE\r\n9600\r\nN\r\n8\r\n1\r\nC\r\n\x00\r\n\x00\r\n"s);
    t.write_host_file('C', "CONFIG.SYS", "FILES=30\r\n");
    t.make_host_directory('C', "CP10/ZUZ");
    std::vector<Seen> seen;
    t.console.type("7Y");
    // Taken after the message and its pause are over, so the picture shows the reboot notice. The
    // message itself is found in the status line recorded at the pause.
    look(t, seen);
    t.console.type("<Enter>8");
    run_menu(t);
    EXPECT_EQ(t.session.settings.device_name, "IBM Colorjet Printer");
    // The refusal has to come before the first write. Even a temporary file would leave a line
    // here.
    EXPECT_TRUE(t.drive_events.lines.empty());
    EXPECT_EQ(t.read_host_file('C', "CONFIG.SYS"), "FILES=30\r\n");
    ASSERT_EQ(t.console.status_lines_at_pauses.size(), 1u);
    EXPECT_EQ(t.console.status_lines_at_pauses[0], padded("This device has no ZUZ driver to install. "));
    // The message's beep, then the reboot notice's, which still follows.
    EXPECT_EQ(t.console.beeps, 2);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].row(25), padded("Press a key to continue."));
}

// ---- The settings file from the menu --------------------------------------

TEST(MainMenu, LoadsTheSettingsFileOnEntry)
{
    TestSession t;
    // Each value differs from the default, so a line that was not loaded shows up in the menu. The
    // first line must appear as the location in row 12 and the second as the device name in row 4.
    t.write_host_file('C', "RADOVIVI.SET",
                      "D:\\ZUZ\r\n219\r\nCOM1\r\nPORTRAIT\r\nA4\r\n6\r\n6\r\nN/A\r\nON\r\n"
                      "EVEN\r\n2400\r\nE\r\n7\r\n2\r\nE\r\n\x00\r\n\x01\r\n"s);
    std::vector<Seen> seen;
    // The picture precedes every key, so the settings must have been read before the menu is first
    // drawn.
    look(t, seen);
    t.console.type("8Y");
    run_menu(t);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].row(4), at_column(40, "    1 - Select Color Device", "Hewlett Packard 7475A"));
    EXPECT_EQ(seen[0].row(6), at_column(40, "    2 - Select CONFIG.SYS Location", "E:\\"));
    EXPECT_EQ(seen[0].row(12), at_column(40, "    5 - Select ZUZ Files Location", "D:\\ZUZ"));
    EXPECT_EQ(t.session.settings.port_is_serial, 1);
}

}  // namespace
}  // namespace zuz
