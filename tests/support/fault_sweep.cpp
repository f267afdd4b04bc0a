#include "support/fault_sweep.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zuz::testing {

namespace {

using platform::FaultRepeat;
using platform::HostCall;
using platform::HostFault;

// Far more calls than any operation makes: a sweep that gets here never ends.
constexpr int most_fault_points = 100000;

int calls_counted(const TestSession& t, const FaultMode& mode)
{
    const std::optional<HostCall> kind = mode.counted_call();
    return kind ? t.host.calls(*kind) : t.host.total_calls();
}

// Runs the operation on a fresh machine with the n-th call failing (none
// for n = 0) and checks the outcome. Returns whether the fault was reached.
bool run_once(const FaultScenario& scenario, const FaultMode& mode, int nth, int* calls_made)
{
    TestSession t;
    scenario.prepare(t);
    const int before = calls_counted(t, mode);
    if (nth > 0)
        t.host.fail(mode.counted_call(), nth, mode.fault, mode.repeat);
    FaultPoint point{mode, nth, false};
    try {
        scenario.operation(t);
    } catch (const platform::SimulatedCrash&) {
        point.crashed = true;
    } catch (const OutOfKeys&) {
        // Already a test failure; the outcome is still checked.
    }
    // A crash at a call whose failure nobody could act on (a close that
    // releases a descriptor) is swallowed on the way; the disk is dead all
    // the same and the run went on without it.
    point.crashed = point.crashed || t.host.crashed();
    t.host.clear_faults();
    const int made = calls_counted(t, mode) - before;
    if (calls_made)
        *calls_made = made;
    const bool reached = point.crashed || (nth > 0 && made >= nth);
    if (nth == 0 || reached) {
        SCOPED_TRACE(nth == 0 ? std::string("no fault") : mode.name() + " at host call " + std::to_string(nth));
        scenario.check(t, point);
    }
    return reached;
}

}  // namespace

std::optional<HostCall> FaultMode::counted_call() const
{
    if (fault == HostFault::short_write)
        return HostCall::write;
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
    case HostFault::crash: return "crash";
    }
    return text + (repeat == FaultRepeat::once ? ", once" : ", from then on");
}

SweepReport sweep_faults(const FaultScenario& scenario, const FaultMode& mode)
{
    SweepReport report{mode.name()};
    run_once(scenario, mode, 0, &report.host_calls);
    for (int nth = 1; nth <= most_fault_points; ++nth) {
        if (!run_once(scenario, mode, nth, nullptr))
            return report;
        ++report.fault_points;
    }
    ADD_FAILURE() << mode.name() << ": the operation never got through without reaching the fault";
    return report;
}

std::vector<FaultMode> every_fault_mode()
{
    std::vector<FaultMode> modes;
    for (const HostFault fault : {HostFault::disk_full, HostFault::write_protected, HostFault::io_error})
        for (const FaultRepeat repeat : {FaultRepeat::once, FaultRepeat::from_then_on})
            modes.push_back({fault, repeat});
    modes.push_back({HostFault::short_write, FaultRepeat::once});
    modes.push_back({HostFault::short_write, FaultRepeat::from_then_on});
    modes.push_back({HostFault::crash});
    return modes;
}

std::vector<SweepReport> sweep_every_fault(const FaultScenario& scenario)
{
    std::vector<SweepReport> reports;
    for (const FaultMode& mode : every_fault_mode())
        reports.push_back(sweep_faults(scenario, mode));
    return reports;
}

std::vector<std::string> visible_entries(const TestSession& t, char letter, std::string_view relative)
{
    std::vector<std::string> names = t.host_entries(letter, relative);
    std::erase_if(names, [](const std::string& name) { return name.starts_with('.'); });
    return names;
}

}  // namespace zuz::testing
