#include "support/image_sweep.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "support/fat_tools.h"

namespace zuz::testing {

void sweep_image_faults(const FaultScenario& scenario, std::string_view operation)
{
    const FaultMode modes[] = {
        {HostFault::io_error, FaultRepeat::once},
        {HostFault::io_error, FaultRepeat::from_then_on},
        {HostFault::disk_full, FaultRepeat::once},
        {HostFault::short_write, FaultRepeat::once},
        {HostFault::crash, FaultRepeat::once},
    };
    std::string points;
    for (const FaultMode& mode : modes) {
        const SweepReport report = sweep_faults(scenario, mode);
        EXPECT_EQ(report.fault_points, report.host_calls) << operation << ", " << mode.name();
        points += (points.empty() ? "" : "; ") + mode.name() + " " + std::to_string(report.fault_points);
    }
    std::printf("[ sweep    ] %.*s, on image drives: %s\n", static_cast<int>(operation.size()), operation.data(),
                points.c_str());
}

std::optional<std::string> image_file(const std::string& image, std::string_view dos_path)
{
    bool found = false;
    std::string bytes = read_file(image, dos_path, found);
    return found ? std::optional(bytes) : std::nullopt;
}

}  // namespace zuz::testing
