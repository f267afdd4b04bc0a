/*
 * Follows a run's logs through their life: their names are checked against each other, open
 * returns an empty text or a reason, events are written, and close returns the exit status for the
 * run. A log named "-" goes to the output handed to RunLogs, which is a string here. A failure to
 * open is told by open alone, while a failure to write is told by close, which may also change the
 * status. Folders, FIFOs and missing permission are tried as log names too.
 */
#include "frontend/recordings/run_logs.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>


#include "frontend/recordings/run_console.h"
#include "support/temporary_folder.h"

namespace zuz::frontend {
namespace {

// An argument of nullopt leaves the option out, which differs from "-", the name for standard
// output.
LauncherOptions logs(std::optional<std::string> keys, std::optional<std::string> screen_log,
                     std::optional<std::string> record)
{
    LauncherOptions options;
    options.keys_file = std::move(keys);
    options.screen_log = std::move(screen_log);
    options.record = std::move(record);
    return options;
}

LauncherOptions with_cast(LauncherOptions options, std::string cast)
{
    options.cast = std::move(cast);
    return options;
}

TEST(RunLogs, StandardOutputServesOneLogOfAHeadlessRun)
{
    struct Case {
        LauncherOptions options;
        std::string_view error_part;  // empty: accepted
    };
    // With a keys file, standard output is free for a single log, so a second "-" is refused.
    // Without one the terminal is in use there, and even one "-" is refused.
    const Case cases[] = {
        {logs("-", "-", std::nullopt), ""},
        {logs("run.keys", std::nullopt, "-"), ""},
        {logs("-", "-", "-"), "--screen-log and --record both name standard output"},
        {logs(std::nullopt, "-", std::nullopt), "--screen-log -: standard output is the terminal"},
        {logs(std::nullopt, std::nullopt, "-"), "--record -: standard output is the terminal"},
        {logs("a", "a", std::nullopt), "--keys and --screen-log name the same file"},
        {with_cast(logs("-", "-", std::nullopt), "-"), "--screen-log and --cast both name standard output"},
        {with_cast(logs("-", std::nullopt, "run.cast"), "run.cast"), "--record and --cast name the same file"},
        {with_cast(logs(std::nullopt, std::nullopt, std::nullopt), "-"), "--cast -: standard output is the terminal"},
    };
    for (const Case& c : cases) {
        const std::string error = check_log_names(c.options);
        // An empty text is found in any string, so accepted cases must compare the whole error
        // instead of searching it.
        if (c.error_part.empty())
            EXPECT_EQ(error, "");
        else
            EXPECT_NE(error.find(c.error_part), std::string::npos) << error;
    }
}

TEST(RunLogs, ALogOnStandardOutputWritesThere)
{
    StringOutput out;
    StringOutput errors;
    RunLogs run_logs(logs("-", "-", std::nullopt), out);
    ASSERT_EQ(run_logs.open(), "");
    ASSERT_NE(run_logs.transcript(), nullptr);
    run_logs.transcript()->pause(2000);
    EXPECT_EQ(run_logs.close(exit_finished, errors), exit_finished);
    EXPECT_EQ(out.str(), "pause 2000\n");
    EXPECT_EQ(errors.str(), "");
}

TEST(RunLogs, ALostLogEndsACleanRunWithOneLine)
{
    StringOutput out;
    out.lose_output();  // as a pipe that closed
    StringOutput errors;
    RunLogs run_logs(logs("-", std::nullopt, "-"), out);
    ASSERT_EQ(run_logs.open(), "");
    run_logs.key_record()->key(platform::PcKey::ascii('Y'));
    run_logs.key_record()->finish();
    // The lost writes raise nothing when they are made; close notices them and turns exit_finished
    // into exit_input_closed.
    EXPECT_EQ(run_logs.close(exit_finished, errors), exit_input_closed);
    EXPECT_EQ(errors.str(), "zuz-install: writing the key record (standard output) failed\n");
}

TEST(RunLogs, ALogThatCannotBeOpenedIsReportedOnce)
{
    StringOutput out;
    StringOutput errors;
    RunLogs run_logs(logs("-", "no/such/folder/t.log", std::nullopt), out);
    EXPECT_EQ(run_logs.open(), "cannot write the screen log no/such/folder/t.log: No such file or directory");
    // The caller already has the reason from open, so close prints nothing and hands back the
    // status it was given.
    EXPECT_EQ(run_logs.close(exit_usage, errors), exit_usage);
    EXPECT_EQ(errors.str(), "");
}

TEST(RunLogs, ALogThatCannotBeOpenedSaysWhyAtOnce)
{
    testing::TemporaryFolder temp;
    ::mkfifo(temp.path("unread").c_str(), 0600);
    ::mkdir(temp.path("locked").c_str(), 0500);
    struct Case {
        std::string name;
        std::string_view reason;
    };
    std::vector<Case> cases = {
        {temp.path(), "Is a directory"},
        // Refused at once, not waited on: no process may ever read it.
        {temp.path("unread"), "a FIFO that no process reads"},
    };
    // Root may write in a folder whatever its mode, so the folder made with 0500 would not refuse
    // the log; the case is added for other users only.
    if (::geteuid() != 0)
        cases.push_back({temp.path("locked/t.log"), "Permission denied"});
    for (const Case& c : cases) {
        StringOutput out;
        RunLogs run_logs(with_cast(logs("-", std::nullopt, std::nullopt), c.name), out);
        EXPECT_EQ(run_logs.open(), "cannot write the cast " + c.name + ": " + std::string(c.reason));
    }
}

TEST(RunLogs, AFifoWithAReaderTakesTheLog)
{
    testing::TemporaryFolder temp;
    const std::string fifo = temp.path("read");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // O_NONBLOCK lets the reading end open before there is a writer, where a plain open would wait
    // for one. It must come before run_logs.open, which refuses a FIFO that no process reads.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    StringOutput out;
    StringOutput errors;
    RunLogs run_logs(logs("-", std::nullopt, fifo), out);
    ASSERT_EQ(run_logs.open(), "");
    run_logs.key_record()->key(platform::PcKey::ascii('N'));
    run_logs.key_record()->finish();
    EXPECT_EQ(run_logs.close(exit_finished, errors), exit_finished);
    // The buffer is zeroed and larger than the two bytes expected, so a zero follows them and ends
    // the string built from it.
    char buffer[16] = {};
    EXPECT_EQ(::read(reader, buffer, sizeof buffer), 2);
    EXPECT_EQ(std::string(buffer), "N\n");
    ::close(reader);
}

}  // namespace
}  // namespace zuz::frontend
