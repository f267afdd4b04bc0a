// A headless run takes SIGINT, SIGTERM and SIGHUP at its next wait: what it
// had not finished writing is gone, the old file stands, and the process
// dies of the signal.
#include "frontend/scripted/termination_guard.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "frontend/run_console.h"
#include "platform/dos.h"
#include "support/test_machine.h"

namespace zuz::frontend {
namespace {

using Names = std::vector<std::string>;

// A write on a host without unnamed files, so that the file being written
// has a hidden name on the drive until it is closed.
void write_most_of_a_file(testing::TestMachine& t, TerminationGuard& guard, int signal_number)
{
    t.host.refuse_unnamed_files();
    platform::OpenResult opened = t.machine.dos.open("C:\\DATA.BIN", platform::FileMode::write_binary);
    if (!opened.ok() || t.host_entries('C').size() != 2)
        std::_Exit(1);
    opened.file.write(std::string(10000, 'n'));
    raise(signal_number);
    // Held back while the run works: the write goes on.
    opened.file.write(std::string(10000, 'n'));
    guard.check();
    std::_Exit(2);
}

TEST(TerminationGuard, a_signal_is_taken_at_the_next_wait_after_unfinished_writes_are_dropped)
{
    for (const int signal_number : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(signal_number);
        testing::TestMachine t;
        t.write_host_file('C', "DATA.BIN", "old");
        EXPECT_EXIT(
            {
                TerminationGuard guard([&t] { t.machine.dos.discard_unfinished_writes(); });
                write_most_of_a_file(t, guard, signal_number);
            },
            ::testing::KilledBySignal(signal_number), "");
        EXPECT_EQ(t.host_entries('C'), Names{"DATA.BIN"});
        EXPECT_EQ(t.read_host_file('C', "DATA.BIN"), "old");
    }
}

TEST(TerminationGuard, a_run_console_checks_before_every_wait)
{
    int checks = 0;
    RunConsole console(RunEnd::input_closed, [](int) {});
    console.set_before_wait([&checks] { ++checks; });
    platform::Screen screen;
    struct NoFrontEnd final : FrontEnd {
        std::optional<platform::PcKey> next_key(const platform::Screen&) override { return platform::PcKey::ascii('Y'); }
        void wait_ms(const platform::Screen&, int, bool) override {}
        void tone_on(const platform::Screen&, int) override {}
        void tone_off() override {}
        void finish(const platform::Screen&) override {}
    } front_end;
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
            TerminationGuard guard([] { std::_Exit(3); });
            raise(SIGHUP);
            guard.check();
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(TerminationGuard, without_a_signal_the_run_goes_on)
{
    bool dropped = false;
    {
        TerminationGuard guard([&dropped] { dropped = true; });
        guard.check();
    }
    EXPECT_FALSE(dropped);
}

}  // namespace
}  // namespace zuz::frontend
