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
//     for (const SweepReport& report : sweep_every_fault(scenario))
//         EXPECT_EQ(report.fault_points, report.host_calls) << report.mode;
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/faulty_file_system.h"
#include "support/test_session.h"

namespace zuz::testing {

// How the chosen host call fails: with an error once, with an error for it
// and every call after it (a disk that stays broken), or as a crash of the
// machine at that call. A short write fails only writes, so its sweep counts
// the writes alone.
struct FaultMode {
    platform::HostFault fault;
    platform::FaultRepeat repeat = platform::FaultRepeat::once;

    std::optional<platform::HostCall> counted_call() const;
    bool crash() const { return fault == platform::HostFault::crash; }
    std::string name() const;
};

// The run being checked.
struct FaultPoint {
    FaultMode mode;
    int nth = 0;          // the failing call, counted from the operation's start
    bool crashed = false;  // the machine crashed there: nothing after it reached the disk
};

struct FaultScenario {
    std::function<void(TestSession&)> prepare;
    std::function<void(TestSession&)> operation;
    std::function<void(TestSession&, const FaultPoint&)> check;
};

struct SweepReport {
    std::string mode;
    int host_calls = 0;    // calls (of the counted kind) of one run without faults
    int fault_points = 0;  // runs with a fault that the operation reached
};

SweepReport sweep_faults(const FaultScenario& scenario, const FaultMode& mode);

// Every mode: disk full, write protection and input/output errors, once and
// from then on; short writes; and a crash.
std::vector<FaultMode> every_fault_mode();
std::vector<SweepReport> sweep_every_fault(const FaultScenario& scenario);

// The names in a folder of the drive without the hidden files that the
// emulated DOS writes under before a file takes its name.
std::vector<std::string> visible_entries(const TestSession& t, char letter, std::string_view relative = {});

}  // namespace zuz::testing
