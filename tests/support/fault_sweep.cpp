/*
 * Runs one operation over and over on fresh test machines, failing its first host call, then its
 * second, and so on, until a run ends without meeting the fault. sweep_faults drives the loop and
 * run_once plays a single run: it prepares the machine, arms the fault, runs the operation, clears
 * the fault and only then checks what was left. The run without a fault comes first and gives the
 * number of calls that the later runs must match. Helpers at the end read the console and the
 * drive events of a finished run for the scenarios' own checks.
 */
#include "support/fault_sweep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>

#include "platform/dos/dos.h"
#include "platform/pc/screen.h"

namespace zuz::testing {

namespace {

using platform::HostCall;

// Far more calls than any operation makes: a sweep that gets here never ends.
constexpr int most_fault_points = 100000;

// In the order of HostCall.
constexpr std::string_view call_names[] = {
    "open_folder", "entry_status", "reopen", "open_at", "open_unnamed", "list",        "make_directory",
    "unlink",      "rename",       "link",   "read",    "write",        "seek",        "sync",
    "file_status", "change_mode",  "set_modified_time", "try_lock", "close",
};
// Only the number of names is checked, not their order: a kind added to HostCall needs its name at
// the same place here, or the printed counts go under wrong names.
static_assert(std::size(call_names) == static_cast<std::size_t>(HostCall::close) + 1);

using CallCounts = std::array<int, std::size(call_names)>;

CallCounts calls_of_each_kind(const TestSession& t)
{
    CallCounts counts{};
    for (std::size_t kind = 0; kind < counts.size(); ++kind)
        counts[kind] = t.host.calls(static_cast<HostCall>(kind));
    return counts;
}

std::string describe(const CallCounts& before, const CallCounts& after)
{
    std::string text;
    for (std::size_t kind = 0; kind < before.size(); ++kind) {
        if (after[kind] == before[kind])
            continue;
        if (!text.empty())
            text += ", ";
        text += std::string(call_names[kind]) + " " + std::to_string(after[kind] - before[kind]);
    }
    return text;
}

int calls_counted(const TestSession& t, const FaultMode& mode)
{
    const std::optional<HostCall> kind = mode.counted_call();
    return kind ? t.host.calls(*kind) : t.host.total_calls();
}

// The drives whose folders are there (a diskette drive's only while its
// disk is in, or since it was taken out).
std::vector<char> drives_present(const TestSession& t)
{
    std::vector<char> letters;
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        if (std::filesystem::is_directory(t.host_path(letter)))
            letters.push_back(letter);
    return letters;
}

// Every hidden file on every drive, as "C:CP10/.zuz-1a2b3c".
std::vector<std::string> hidden_files(const TestSession& t)
{
    std::vector<std::string> found;
    for (const char letter : drives_present(t)) {
        const std::filesystem::path root = t.host_path(letter);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
            if (entry.path().filename().string().starts_with('.'))
                found.push_back(std::string(1, letter) + ":" + entry.path().lexically_relative(root).string());
    }
    // The directory iterator gives no fixed order; sorting makes the first name, which the failure
    // messages print, the same each time.
    std::sort(found.begin(), found.end());
    return found;
}

void check_hidden_files(const TestSession& t, const FaultPoint& point)
{
    const std::vector<std::string> left = hidden_files(t);
    if (left.empty())
        return;
    EXPECT_FALSE(point.fault_passed()) << "a fault the disk got over left hidden files: " << left.front();
    // A power cut may lose any unsynced change: the next run's sweep is what
    // counts then.
    if (point.crashed && point.mode.new_files == NewFiles::unnamed && point.mode.fault == HostFault::crash) {
        EXPECT_TRUE(point.crash_call == HostCall::close || point.crash_call == HostCall::rename)
            << "a crash left a hidden file behind an unnamed one: " << left.front();
    }
    EXPECT_EQ(hidden_after_next_run(t, drives_present(t)), std::vector<std::string>{})
        << "the next run did not remove them";
}

struct RunResult {
    bool reached = false;
    int held = 0;  // changes held back at a power cut
};

// Runs the operation on a fresh machine with the n-th call failing (none
// for n = 0) and checks the outcome. Under a power cut that the operation
// does not reach, the power goes after its last call.
RunResult run_once(const FaultScenario& scenario, const FaultMode& mode, int nth, SweepReport* clean_run,
                   int outcome = 0)
{
    TestSession t;
    // Set before prepare, so that files made through the machine while preparing already meet the
    // same kind of host.
    if (mode.new_files == NewFiles::hidden)
        t.host.refuse_unnamed_files();
    scenario.prepare(t);
    // Read after prepare and before arming, so that nth = 1 is the operation's own first call.
    const int before = calls_counted(t, mode);
    const CallCounts kinds_before = calls_of_each_kind(t);
    if (nth > 0) {
        t.host.fail(mode.counted_call(), nth, mode.fault, mode.repeat);
        t.host.power_cut_outcome(outcome);
    }
    FaultPoint point{mode, nth, false};
    point.outcome = outcome;
    // A crash does not stop the operation: it goes on against a dead disk,
    // which must keep what the crash left.
    std::optional<TestMachine::DriveContents> at_crash;
    t.host.on_crash([&t, &at_crash] { at_crash = t.drive_contents(); });
    scenario.operation(t);
    // Has to be read before the power is cut below, for after that crashed() is also true when the
    // operation got through untouched.
    const bool reached_in_operation = t.host.crashed();
    if (nth > 0)
        t.host.cut_power_now();
    point.crashed = t.host.crashed();
    point.crash_call = t.host.crash_call();
    if (at_crash) {
        EXPECT_EQ(t.drive_contents(), *at_crash) << "the drives changed after the crash at host call " << nth;
    }
    // The faults end here, so that the checks below look at the drives without meeting the fault
    // themselves.
    t.host.clear_faults();
    const int made = calls_counted(t, mode) - before;
    if (clean_run) {
        clean_run->host_calls = made;
        clean_run->calls_by_kind = describe(kinds_before, calls_of_each_kind(t));
    }
    // With an operation of 5 calls, nth = 5 counts as reached; nth = 6 does not, and ends the
    // sweep with 5 fault points. Without nth > 0 the run without a fault would count too, as made
    // >= 0 holds for it.
    const bool reached = reached_in_operation || (nth > 0 && made >= nth);
    // A run whose fault was never met is the faultless run over again, already checked at nth = 0;
    // only a power cut after the last call still leaves something new to check.
    if (nth == 0 || reached || point.crashed) {
        SCOPED_TRACE(nth == 0 ? mode.name() + ", no fault"
                              : mode.name() + " at host call " + std::to_string(nth) +
                                    (mode.fault == HostFault::power_cut
                                         ? (reached ? "" : " (after the last)") + std::string(", outcome ") +
                                               std::to_string(outcome)
                                         : std::string()));
        scenario.check(t, point);
        check_hidden_files(t, point);
    }
    // What an operation has done is lasting once it returns.
    if (point.crashed && !reached) {
        EXPECT_EQ(t.host.held_at_cut(), 0) << mode.name() << ": changes not yet synced when the operation returned";
    }
    return {reached, t.host.held_at_cut()};
}

}  // namespace

// The end is a cut point but not a sync, hence the one more: 3 syncs print as "4 cut points (3
// syncs and the end)".
std::string describe_power_cuts(const SweepReport& report)
{
    return std::to_string(report.fault_points + 1) + " cut points (" + std::to_string(report.fault_points) +
           " syncs and the end), held back " + report.held_back + ", " + std::to_string(report.power_cut_runs) +
           " runs";
}

// Empty stands for any host call. Arming the fault and counting the calls both take their kind
// from here; if they differed, nth would be compared with a count of other calls.
std::optional<HostCall> FaultMode::counted_call() const
{
    if (fault == HostFault::short_write)
        return HostCall::write;
    if (fault == HostFault::power_cut)
        return HostCall::sync;
    return std::nullopt;
}

std::string FaultMode::name() const
{
    std::string text;
    switch (fault) {
    case HostFault::disk_full: text = "disk full"; break;
    case HostFault::short_write: text = "short write"; break;
    case HostFault::write_protected: text = "write protected"; break;
    case HostFault::io_error: text = "input/output error"; break;
    case HostFault::access_denied: text = "access denied"; break;
    case HostFault::crash: text = "crash"; break;
    case HostFault::power_cut: text = "power cut"; break;
    }
    // After a crash nothing more reaches the disk, so once or from then on makes no difference and
    // is left out.
    if (!crash())
        text += repeat == FaultRepeat::once ? ", once" : ", from then on";
    if (new_files == NewFiles::hidden)
        text += ", no unnamed files";
    return text;
}

SweepReport sweep_faults(const FaultScenario& scenario, const FaultMode& mode)
{
    SweepReport report{mode.name()};
    run_once(scenario, mode, 0, &report);
    for (int nth = 1; nth <= most_fault_points; ++nth) {
        const RunResult run = run_once(scenario, mode, nth, nullptr);
        if (mode.fault == HostFault::power_cut) {
            // Every prefix of what was held back (the first run kept none of
            // it), then the seeded subsets.
            const int outcomes = run.held == 0 ? 1 : run.held + 1 + power_cut_subsets;
            // With 2 changes held back, outcomes 0, 1 and 2 keep that many of them and the numbers
            // from 3 on pick the subsets. Outcome 0 was the run above, so the loop starts at 1;
            // with nothing held back there is nothing to choose and one run is enough.
            for (int outcome = 1; outcome < outcomes; ++outcome)
                run_once(scenario, mode, nth, nullptr, outcome);
            report.power_cut_runs += outcomes;
            report.held_back += (report.held_back.empty() ? "" : " ") + std::to_string(run.held);
        }
        // Asked after the power-cut part, so the cut after the last call still adds its runs and
        // its held-back count, though it is no fault point.
        if (!run.reached)
            return report;
        ++report.fault_points;
    }
    ADD_FAILURE() << mode.name() << ": the operation never got through without reaching the fault";
    return report;
}

// Gives 20 modes: for each kind of host 3 faults once and from then on, 2 short writes, a crash
// and a power cut. The modes of one kind of host stay together, since expect_every_call_covered
// prints the faultless calls whenever the kind changes.
std::vector<FaultMode> every_fault_mode()
{
    std::vector<FaultMode> modes;
    for (const NewFiles new_files : {NewFiles::unnamed, NewFiles::hidden}) {
        for (const HostFault fault : {HostFault::disk_full, HostFault::write_protected, HostFault::io_error})
            for (const FaultRepeat repeat : {FaultRepeat::once, FaultRepeat::from_then_on})
                modes.push_back({fault, repeat, new_files});
        modes.push_back({HostFault::short_write, FaultRepeat::once, new_files});
        modes.push_back({HostFault::short_write, FaultRepeat::from_then_on, new_files});
        modes.push_back({HostFault::crash, FaultRepeat::once, new_files});
        modes.push_back({HostFault::power_cut, FaultRepeat::once, new_files});
    }
    return modes;
}

std::vector<SweepReport> sweep_every_fault(const FaultScenario& scenario)
{
    std::vector<SweepReport> reports;
    for (const FaultMode& mode : every_fault_mode())
        reports.push_back(sweep_faults(scenario, mode));
    return reports;
}

// Notes the call count when the hook sees the wanted open; seen grows only on a matching name, so
// later opens do not change the result. The number fits as nth in the modes that count every call,
// not in those that count writes or syncs.
int call_opening(const FaultScenario& scenario, std::string_view name, int occurrence)
{
    TestSession t;
    scenario.prepare(t);
    const int before = t.host.total_calls();
    int seen = 0;
    int nth = 0;
    t.host.before_open([&](int, const std::string& opened) {
        if (opened == name && ++seen == occurrence)
            nth = t.host.total_calls() - before;
    });
    scenario.operation(t);
    return nth;
}

void expect_every_call_covered(const FaultScenario& scenario, std::string_view operation)
{
    std::optional<NewFiles> shown;
    for (const FaultMode& mode : every_fault_mode()) {
        const SweepReport report = sweep_faults(scenario, mode);
        if (shown != mode.new_files) {
            shown = mode.new_files;
            std::printf("%.*s, %s: host calls without a fault: %s\n", static_cast<int>(operation.size()),
                        operation.data(), mode.new_files == NewFiles::unnamed ? "unnamed files" : "no unnamed files",
                        report.calls_by_kind.c_str());
        }
        // An operation may write nothing (a directory made), so that a
        // short write cannot meet it.
        if (!mode.counted_call()) {
            // Without this, a scenario that does nothing would pass, with 0 fault points equal to
            // 0 calls.
            EXPECT_GT(report.host_calls, 0) << report.mode;
        }
        // Up to its nth call a faulted run should do just what the faultless one did, so 12 calls
        // must give 12 fault points. Another number means that the operation's calls differ from
        // run to run.
        EXPECT_EQ(report.fault_points, report.host_calls) << report.mode;
        if (mode.fault == HostFault::power_cut)
            std::printf("%.*s, %s: %s\n", static_cast<int>(operation.size()), operation.data(),
                        report.mode.c_str(), describe_power_cuts(report).c_str());
        else
            std::printf("%.*s, %s: %d fault points\n", static_cast<int>(operation.size()), operation.data(),
                        report.mode.c_str(), report.fault_points);
    }
}

std::vector<std::string> visible_entries(const TestSession& t, char letter, std::string_view relative)
{
    std::vector<std::string> names = t.host_entries(letter, relative);
    std::erase_if(names, [](const std::string& name) { return name.starts_with('.'); });
    return names;
}

bool shown_on_status_line(const TestMachine& t, std::string_view message)
{
    const auto shows = [message](const std::string& line) { return line.starts_with(message); };
    return std::ranges::any_of(t.console.status_lines_at_pauses, shows) ||
           std::ranges::any_of(t.console.status_lines_at_key_waits, shows);
}

bool events_tell_of_change(const TestMachine& t, std::string_view dos_path)
{
    const std::string wrote = "wrote " + std::string(dos_path);
    // With the space in front, the whole path has to be the last word of the line; a path named
    // earlier in a rename line does not count.
    const std::string renamed_to = " " + std::string(dos_path);
    return std::ranges::any_of(t.drive_events.lines, [&](const std::string& line) {
        return line == wrote || (line.starts_with("renamed ") && line.ends_with(renamed_to));
    });
}

bool expect_place_put_back_or_told(const TestMachine& t, const FaultPoint& point, std::string_view place)
{
    if (t.machine.dos.current_directory() == place)
        return true;
    // After a crash no message is expected, but the place still counts as not put back.
    if (!point.crashed) {
        EXPECT_TRUE(shown_on_status_line(t, "Could not read " + std::string(place) + "."))
            << "the current directory stayed in " << t.machine.dos.current_directory() << " untold";
    }
    return false;
}

void expect_each_message_heard_once(const TestMachine& t, int other_beeps, int other_pauses)
{
    const auto trouble_prompt = [](const std::string& line) {
        return line.starts_with("Could not read ") || line.starts_with("Please insert ");
    };
    const auto prompts = std::ranges::count_if(t.console.status_lines_at_key_waits, trouble_prompt);
    // With 3 pauses, 1 of them the operation's own, and 1 prompt this gives 3 messages, which need
    // 3 beeps beyond other_beeps. The size is cast first so that the subtraction stays signed.
    const int messages = static_cast<int>(t.console.pauses_ms.size()) - other_pauses + static_cast<int>(prompts);
    EXPECT_EQ(t.console.beeps - other_beeps, messages)
        << "a message without its beep, or a beep without a message";
}

// changed and told must be opposites: both true or both false fails. A crashed run is let through,
// as nobody was left to tell.
void expect_told_exactly(const FaultPoint& point, bool changed, bool told)
{
    if (point.crashed)
        return;
    if (changed)
        EXPECT_FALSE(told) << "changed, but the user was told it was not";
    else
        EXPECT_TRUE(told) << "not changed, and the user was not told";
}

}  // namespace zuz::testing
