/*
 * Runs a console on a key script and checks what comes out of it: the keys returned, the disk
 * calls made, the exit status, and two logs kept in strings, a transcript and a key record. The
 * console takes keys from the scripted front end, logs the events around them and decides when the
 * run is over. A run can end by finish, by the script running out or by a signal, and each leaves
 * the logs and the status in a different state. The last test reads a key record back as a script.
 */
#include "frontend/recordings/run_console.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sstream>

#include "frontend/scripted/scripted_front_end.h"

namespace zuz::frontend {
namespace {

using platform::PcKey;
using platform::Screen;

// A run on a key script, with both logs written to strings.
struct ScriptedRun {
    explicit ScriptedRun(std::string_view script)
        : front_end(parse_key_script(script).steps),
          console(RunEnd::script_ran_out)
    {
        // The front end calls this for a disk step, and passing the change on to the console is
        // what puts it in the logs. The handler holds this and the console is given addresses of
        // members, so a ScriptedRun must stay where it was made.
        front_end.set_disk_handler([this](char drive, DiskChange change) {
            disk_calls.push_back(disk_token(drive, change));
            console.disk_changed(drive, change);
        });
        console.set_front_end(front_end);
        console.set_transcript(&transcript);
        console.set_record(&record);
    }

    // The transcript with each screen block cut down to its cursor line.
    std::string events() const
    {
        std::istringstream in(transcript_text.str());
        std::string result;
        // Counts the lines still to drop: 25 rows, "attr" and 25 attribute rows make 51, so the
        // next line, the cursor's, is the first one kept.
        int block_lines_left = 0;
        for (std::string line; std::getline(in, line);) {
            if (line == "screen")
                block_lines_left = 51;  // rows, "attr", attribute rows
            else if (block_lines_left > 0)
                --block_lines_left;
            else
                result += line + "\n";
        }
        return result;
    }

    Screen screen;
    ScriptedFrontEnd front_end;
    RunConsole console;
    StringOutput transcript_text;
    StringOutput record_text;
    // The two logs are declared after the strings they write to, so they are made later and
    // destroyed earlier.
    Transcript transcript{transcript_text};
    KeyRecord record{record_text};
    std::vector<std::string> disk_calls;
};

TEST(RunConsole, KeysPausesAndBeepsInOrder)
{
    ScriptedRun run("a <F7> <Enter> b");
    EXPECT_EQ(run.console.wait_for_key(run.screen), PcKey::ascii('a'));
    run.console.wait_ms(run.screen, 2000, false);
    run.console.tone_on(run.screen, 800);
    run.console.wait_ms(run.screen, 500, true);  // the tone's length: no line of its own
    run.console.tone_off();
    run.screen.move_cursor(12, 25);
    EXPECT_EQ(run.console.wait_for_key(run.screen), PcKey::extended_key(0x41));
    EXPECT_EQ(run.console.wait_for_key(run.screen), PcKey::ascii(0x0D));
    EXPECT_EQ(run.console.wait_for_key(run.screen), PcKey::ascii('b'));
    EXPECT_EQ(run.console.finish(run.screen, RunEnd::installer_finished), exit_finished);
    EXPECT_EQ(run.events(),
              "cursor 1 1\nkey a\n"
              "cursor 1 1\npause 2000\n"
              "beep\n"
              "cursor 12 25\nkey <F7>\n"
              "cursor 12 25\nkey <Enter>\n"
              "cursor 12 25\nkey b\n"
              "cursor 12 25\nend\n");
    // The record keeps keys on one line up to Enter and then starts another; finish ends the line
    // that b stands on.
    EXPECT_EQ(run.record_text.str(), "a <F7> <Enter>\nb\n");
}

TEST(RunConsole, DiskStepsHappenBeforeTheNextKeyIsDelivered)
{
    ScriptedRun run("1 <Eject:A> <Insert:A> <Eject:B> 2");
    EXPECT_EQ(run.console.wait_for_key(run.screen), PcKey::ascii('1'));
    // The disk steps are still waiting in the script here; the next wait carries them out and then
    // returns the 2.
    EXPECT_TRUE(run.disk_calls.empty());
    EXPECT_EQ(run.console.wait_for_key(run.screen), PcKey::ascii('2'));
    EXPECT_EQ(run.disk_calls, (std::vector<std::string>{"<Eject:A>", "<Insert:A>", "<Eject:B>"}));
    EXPECT_EQ(run.events(), "cursor 1 1\nkey 1\ndisk A out\ndisk A in\ndisk B out\ncursor 1 1\nkey 2\n");
    // This run does not call the console's finish, so the record is finished directly to end the
    // line of the 2. Disk steps stand on lines of their own, which also splits the keys without an
    // Enter.
    run.record.finish();
    EXPECT_EQ(run.record_text.str(), "1\n<Eject:A>\n<Insert:A>\n<Eject:B>\n2\n");
}

TEST(RunConsole, ScriptRunningOutEndsTheRunWithTheLastScreen)
{
    ScriptedRun run("x <Eject:A>");
    int early_ends = 0;
    run.console.set_on_early_end([&early_ends] { ++early_ends; });
    EXPECT_EQ(run.console.wait_for_key(run.screen), PcKey::ascii('x'));
    run.screen.move_cursor(30, 25);
    testing::internal::CaptureStderr();
    // This wait finds no key left: it does the trailing eject, logs the last screen and the end
    // line, prints the message and calls the early-end handler.
    EXPECT_EQ(run.console.wait_for_key(run.screen), std::nullopt);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "zuz-install: key script ended while waiting for a key\n");
    EXPECT_EQ(early_ends, 1);

    // The installer unwinds: what it still does is not recorded, and its own
    // end keeps the status of the script's.
    run.screen.move_cursor(1, 1);
    // The cursor now stands at 1 1, so a second closing block would differ from the expected
    // "cursor 30 25" and be noticed.
    run.console.wait_ms(run.screen, 2000, false);
    run.console.tone_on(run.screen, 800);
    run.console.tone_off();
    EXPECT_EQ(run.console.wait_for_key(run.screen), std::nullopt);
    testing::internal::CaptureStderr();
    EXPECT_EQ(run.console.finish(run.screen, RunEnd::installer_finished), exit_script_ran_out);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(early_ends, 1);
    EXPECT_EQ(run.console.ending_signal(), 0);
    // The trailing eject still happens; one last screen block, no second one.
    EXPECT_EQ(run.events(), "cursor 1 1\nkey x\ndisk A out\ncursor 30 25\nend: key script ran out\n");
    EXPECT_EQ(run.record_text.str(), "x\n<Eject:A>\n");
}

TEST(RunConsole, ASignalEndsTheRunAtTheNextWaitAndLeavesTheLogsAsTheyStood)
{
    ScriptedRun run("a b");
    // The console reads this through the signal check, where 0 means no signal. A change takes
    // effect at the next wait, not at once.
    int signal_number = 0;
    int early_ends = 0;
    run.console.set_signal_check([&signal_number] { return signal_number; });
    run.console.set_on_early_end([&early_ends] { ++early_ends; });
    EXPECT_EQ(run.console.wait_for_key(run.screen), PcKey::ascii('a'));
    signal_number = SIGTERM;
    run.console.wait_ms(run.screen, 2000, false);
    EXPECT_EQ(early_ends, 1);
    EXPECT_EQ(run.console.wait_for_key(run.screen), std::nullopt);
    EXPECT_EQ(run.console.ending_signal(), SIGTERM);
    // The status stays that of the early end, although finish is told that the installer finished.
    EXPECT_EQ(run.console.finish(run.screen, RunEnd::installer_finished), exit_input_closed);
    EXPECT_EQ(early_ends, 1);
    // No pause, no last screen, no end line; the record's line unfinished.
    EXPECT_EQ(run.events(), "cursor 1 1\nkey a\n");
    EXPECT_EQ(run.record_text.str(), "a");
}

TEST(RunConsole, KeyRecordReplaysTheSameKeys)
{
    // These keys are awkward in a script: < opens a key name, # a comment, a space separates keys,
    // and control and extended keys have no printable form.
    const std::vector<PcKey> typed = {PcKey::ascii('<'), PcKey::ascii('#'), PcKey::ascii(' '),
                                      PcKey::ascii('c'), PcKey::ascii(':'), PcKey::ascii('\\'),
                                      PcKey::extended_key(0x75), PcKey::ascii(0x08), PcKey::ascii(0x0D),
                                      PcKey::ascii(0x01), PcKey::extended_key(0x2D)};
    StringOutput out;
    KeyRecord record(out);
    // Three rounds of 11 keys make 33. Enter is the ninth, so each round is split over two record
    // lines, and the remainder by 11 below finds the key expected at each step.
    for (int repeat = 0; repeat < 3; ++repeat)
        for (const PcKey key : typed)
            record.key(key);
    record.finish();
    const ParsedKeyScript replay = parse_key_script(out.str());
    ASSERT_FALSE(replay.error) << replay.error->message;
    ASSERT_EQ(replay.steps.size(), typed.size() * 3);
    for (std::size_t i = 0; i < replay.steps.size(); ++i)
        EXPECT_EQ(replay.steps[i].key, typed[i % typed.size()]) << i;
}

}  // namespace
}  // namespace zuz::frontend
