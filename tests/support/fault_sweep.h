// A fault sweep: one operation run over and over on fresh test machines,
// each time with one host call failing, the first call of the operation,
// then the second, and so on, until a run gets through without reaching the
// fault. Every host call the operation makes is thus a fault point, also
// the calls of the roads that only a fault opens.
//
// A scenario says how to set a machine up (files, settings, keys for any
// question a failure may bring up), what the operation is, and what every
// run must leave behind. Plugging another writing operation in is a new
// scenario of a few lines:
//
//     const FaultScenario scenario{
//         .prepare = [](TestSession& t) { t.write_host_file('C', "OLD.TXT", "old\r\n"); },
//         .operation = [](TestSession& t) { save_something(t.session); },
//         .check = [](TestSession& t, const FaultPoint& point) { ... },
//     };
//     expect_every_call_covered(scenario, "saving something");
//
// Whatever the scenario checks, the sweep itself checks the emulated DOS's
// hidden files (those a new file is written under before it takes its
// name) after every run: a fault that the disk gets over leaves none on any
// drive; a crash, or a disk that stays broken, may leave some, and the next
// run's first change of each drive must remove them all (played on a copy
// of the drives: hidden_after_next_run). On a host with unnamed files a
// crash leaves one only between the moment a complete file gets its hidden
// name and its rename over an older file: at a close or at that rename.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/faulty_file_system.h"
#include "support/test_session.h"

namespace zuz::testing {

// How the host makes a new file: without a name until it is complete (as
// Linux's own file systems do), or, on a host without such files, under a
// hidden name from the start.
enum class NewFiles { unnamed, hidden };

// How the chosen host call fails: with an error once, with an error for it
// and every call after it (a disk that stays broken), as a crash of the
// machine at that call, or as a power cut there. A short write fails only
// writes, so its sweep counts the writes alone.
//
// A power cut keeps only what was synced and any part of the rest
// (faulty_file_system.h). What it holds back only grows between two syncs,
// so whatever a cut at any call could leave, a cut just before the next
// sync (or after the operation's last call) can leave too, by keeping that
// part: a power-cut sweep cuts at each sync and at the end, and at each cut
// plays every outcome that keeps a prefix of the held-back changes, and
// `power_cut_subsets` seeded random subsets of their sectors and folder
// changes.
struct FaultMode {
    HostFault fault;
    FaultRepeat repeat = FaultRepeat::once;
    NewFiles new_files = NewFiles::unnamed;

    std::optional<platform::HostCall> counted_call() const;
    bool crash() const { return fault == HostFault::crash || fault == HostFault::power_cut; }
    std::string name() const;
};

// The run being checked.
struct FaultPoint {
    FaultMode mode;
    int nth = 0;          // the failing call, counted from the operation's start
    bool crashed = false;  // the machine crashed there: nothing after it reached the disk
    std::optional<platform::HostCall> crash_call = {};  // the kind of call the crash struck
    int outcome = 0;  // which disk a power cut left (FaultyFileSystem::power_cut_outcome)

    // The disk got over the fault and the machine lived on: every failure
    // the run met was that one call's.
    bool fault_passed() const { return !crashed && mode.repeat == FaultRepeat::once; }
};

struct FaultScenario {
    std::function<void(TestSession&)> prepare;
    std::function<void(TestSession&)> operation;
    std::function<void(TestSession&, const FaultPoint&)> check = {};
};

struct SweepReport {
    std::string mode = {};
    int host_calls = 0;    // calls (of the counted kind) of one run without faults
    int fault_points = 0;  // runs with a fault that the operation reached
    // Every call of that run by kind, as "open_at 12, read 3, write 1".
    std::string calls_by_kind = {};
    // Power cuts: the runs, one per outcome at each cut point, and the
    // changes held back at each cut point, as "0 2 5".
    int power_cut_runs = 0;
    std::string held_back = {};
};


SweepReport sweep_faults(const FaultScenario& scenario, const FaultMode& mode);
// A power-cut sweep's points, as the sweeps print them.
std::string describe_power_cuts(const SweepReport& report);

// Every mode, on hosts with and without unnamed files: disk full, write
// protection and input/output errors (reads fail with them too), once and
// from then on; short writes; a crash; and a power cut.
std::vector<FaultMode> every_fault_mode();
std::vector<SweepReport> sweep_every_fault(const FaultScenario& scenario);

// Which host call of the operation, counted from its start as a sweep
// counts them, is the `occurrence`-th open of an entry named `name`, in a
// run without faults; 0 when there is none. For a test that fails that one
// call.
int call_opening(const FaultScenario& scenario, std::string_view name, int occurrence = 1);

// Sweeps every mode, expects every host call of a run without faults to
// have been a fault point in each (for a power cut: every sync, and the
// end), and prints the calls of such a run by
// kind and the points per mode under the operation's name.
void expect_every_call_covered(const FaultScenario& scenario, std::string_view operation);

// The names in a folder of the drive without the hidden files that the
// emulated DOS writes under before a file takes its name.
std::vector<std::string> visible_entries(const TestSession& t, char letter, std::string_view relative = {});

// Whether the status line began with `message` at some wait of the run,
// for a key or in a pause.
bool shown_on_status_line(const TestMachine& t, std::string_view message);

// Whether the run's drive events (what a transcript shows) tell that the
// file of the full DOS path (C:\CONFIG.SYS) now holds new content: it was
// written under that name or renamed to it.
bool events_tell_of_change(const TestMachine& t, std::string_view dos_path);

// An operation that moves about the drives puts the current drive and
// directory back; where a fault kept it from that, the user was told, as of
// a drive that failed ("Could not read C:\.", the directory in `place`).
// Returns whether the place was put back: only then do the operation's own
// messages tell of the operation alone.
bool expect_place_put_back_or_told(const TestMachine& t, const FaultPoint& point, std::string_view place);

// Every message is heard once: each transient message (its own pause) and
// each prompt about a drive in trouble ("Could not read ...", "Please
// insert ...") beeps once, and nothing else beeps but the `other_beeps`
// and pauses but the `other_pauses` that the operation makes anyway.
void expect_each_message_heard_once(const TestMachine& t, int other_beeps = 0, int other_pauses = 0);

// The user is told exactly when nothing was changed: whenever the machine
// lived through the run, a change is never reported as a failure and a
// failure never passes in silence.
void expect_told_exactly(const FaultPoint& point, bool changed, bool told);

}  // namespace zuz::testing
