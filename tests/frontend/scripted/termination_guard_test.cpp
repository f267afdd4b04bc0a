// A headless run takes SIGINT, SIGTERM and SIGHUP at its next wait: what it
// had not finished writing is gone, the old file stands, and the process
// dies of the signal once the run has unwound.
#include "frontend/scripted/termination_guard.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "frontend/launcher/die_of_signal.h"
#include "frontend/recordings/run_console.h"
#include "platform/dos/dos.h"
#include "support/test_machine.h"

namespace zuz::frontend {
namespace {

using Names = std::vector<std::string>;

struct NoFrontEnd final : FrontEnd {
    std::optional<platform::PcKey> next_key(const platform::Screen&) override { return platform::PcKey::ascii('Y'); }
    void wait_ms(const platform::Screen&, int, bool) override {}
    void tone_on(const platform::Screen&, int) override {}
    void tone_off() override {}
    void finish(const platform::Screen&) override {}
};

// A write on a host without unnamed files, so that the file being written
// has a hidden name on the drive until it is closed. The signal comes in the
// middle; the run ends at the next wait, and the file is closed after it as
// the installer unwinds.
void write_most_of_a_file(testing::TestMachine& t, int signal_number)
{
    TerminationGuard guard;
    NoFrontEnd front_end;
    RunConsole console(RunEnd::script_ran_out);
    console.set_front_end(front_end);
    console.set_signal_check([&guard] { return guard.take_signal(); });
    console.set_on_early_end([&t] { t.machine.dos.end_run(); });
    t.host.refuse_unnamed_files();
    platform::OpenResult opened = t.machine.dos.open("C:\\DATA.BIN", platform::FileMode::write_binary);
    if (!opened.ok() || t.host_entries('C').size() != 2)
        std::_Exit(1);
    opened.file.write(std::string(10000, 'n'));
    raise(signal_number);
    // Held back while the run works: the write goes on.
    opened.file.write(std::string(10000, 'n'));
    if (console.wait_for_key(t.machine.screen))
        std::_Exit(2);
    opened.file.close();
    // Nothing reaches a drive any more.
    if (t.machine.dos.open("C:\\OTHER.BIN", platform::FileMode::write_binary).ok())
        std::_Exit(3);
    die_of_signal(console.ending_signal());
}

TEST(TerminationGuard, a_signal_is_taken_at_the_next_wait_and_unfinished_writes_are_dropped)
{
    for (const int signal_number : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(signal_number);
        testing::TestMachine t;
        t.write_host_file('C', "DATA.BIN", "old");
        EXPECT_EXIT(write_most_of_a_file(t, signal_number), ::testing::KilledBySignal(signal_number), "");
        EXPECT_EQ(t.host_entries('C'), Names{"DATA.BIN"});
        EXPECT_EQ(t.read_host_file('C', "DATA.BIN"), "old");
    }
}

TEST(TerminationGuard, a_run_console_checks_before_every_wait)
{
    int checks = 0;
    RunConsole console(RunEnd::input_closed);
    console.set_signal_check([&checks] {
        ++checks;
        return 0;
    });
    platform::Screen screen;
    NoFrontEnd front_end;
    console.set_front_end(front_end);
    console.wait_for_key(screen);
    console.wait_ms(screen, 2000, false);
    console.wait_ms(screen, 500, true);
    EXPECT_EQ(checks, 3);
}

TEST(TerminationGuard, a_signal_ignored_from_the_start_stays_ignored)
{
    EXPECT_EXIT(
        {
            signal(SIGHUP, SIG_IGN);
            TerminationGuard guard;
            raise(SIGHUP);
            std::_Exit(guard.take_signal());
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(TerminationGuard, without_a_signal_the_run_goes_on)
{
    TerminationGuard guard;
    EXPECT_EQ(guard.take_signal(), 0);
}

}  // namespace
}  // namespace zuz::frontend
