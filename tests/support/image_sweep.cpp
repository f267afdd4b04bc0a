/*
 * Gives tests one set of drive operations that work on either a host folder or a FAT12 image file,
 * and sweeps operations on images through a fixed list of host faults. SweptDrive picks the side
 * by m_kind: folders go through the session's host helpers, images through the mtools wrappers,
 * all on the one file that image() names. prepare() has to run first, since it makes that file.
 * Paths come in relative with '/', and listings from both sides come out in the same spelling, so
 * a test can compare them without knowing the kind.
 */
#include "support/image_sweep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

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
        {HostFault::power_cut, FaultRepeat::once},
    };
    std::string points;
    for (const FaultMode& mode : modes) {
        const SweepReport report = sweep_faults(scenario, mode);
        // Compared in each mode, so a host call that the sweep did not turn into a fault point
        // fails the test, and the message names the operation and the mode.
        EXPECT_EQ(report.fault_points, report.host_calls) << operation << ", " << mode.name();
        points += (points.empty() ? "" : "; ") + mode.name() + " " +
                  (mode.fault == HostFault::power_cut ? describe_power_cuts(report)
                                                      : std::to_string(report.fault_points));
    }
    // A string_view need not end in a null character, so its length is passed as the precision of
    // %.*s.
    std::printf("[ sweep    ] %.*s, on image drives: %s\n", static_cast<int>(operation.size()), operation.data(),
                points.c_str());
}

std::optional<std::string> image_file(const std::string& image, std::string_view dos_path)
{
    bool found = false;
    std::string bytes = read_file(image, dos_path, found);
    // Only `found` decides, not the length of the bytes, so a file read as empty gives an empty
    // string and not nullopt.
    return found ? std::optional(bytes) : std::nullopt;
}

std::vector<std::string> image_entries(const std::string& image)
{
    // An empty root is "not found" to mdir.
    const ToolResult listed = run_tool({"mdir", "-/", "-b", "-i", image, "::"});
    std::vector<std::string> entries;
    if (listed.status != 0)
        return entries;
    std::size_t start = 0;
    while (start < listed.output.size()) {
        // The min turns npos into the output's size, so a last line without a line feed is kept.
        // For "AB\nC" the first pass takes 0 to 2, the second 3 to 4, and start = 5 ends the loop.
        // Blank lines have end == start and are skipped.
        const std::size_t end = std::min(listed.output.find('\n', start), listed.output.size());
        if (end > start)
            entries.push_back(listed.output.substr(start, end - start));
        start = end + 1;
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

std::string SweptDrive::dos_path(std::string_view relative) const
{
    std::string path = std::string(1, letter()) + ":\\" + std::string(relative);
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

std::string SweptDrive::image(const TestSession& t) const
{
    // The sum is an int and must be cast back to append a character: for 'D', 68 - 65 + 97 = 100,
    // which is 'd', so the file is "d.img". The diskette's "a.img" lies beside it. The letter must
    // be upper case.
    return t.temp_root + "/" + static_cast<char>(m_letter - 'A' + 'a') + ".img";
}

void SweptDrive::prepare(TestSession& t) const
{
    const bool diskette = m_letter < 'C';
    if (m_kind == Kind::folder) {
        if (diskette)
            t.mount_diskette(m_letter);
        return;
    }
    make_image(image(t), FatSize::fat12);
    // The image must exist before it is mounted. An empty string means success, and any other text
    // shows up in the failure. ASSERT_EQ leaves only this function, so the caller carries on after
    // a failed mount unless it checks for that.
    ASSERT_EQ(t.machine.dos.mount_image(m_letter, image(t), 0,
                                        diskette ? platform::DriveKind::diskette : platform::DriveKind::fixed),
              "");
    // Drives count from A: as 0, so D: is 3. Preparing a diskette leaves the current drive as it
    // was.
    if (!diskette)
        t.machine.dos.select_drive(m_letter - 'A');
}

void SweptDrive::put_file(const TestSession& t, std::string_view relative, std::string_view bytes) const
{
    // In the image branch the qualified name is needed, because this method hides the free
    // put_file. "::" stands for the root of the image in mtools paths.
    if (m_kind == Kind::folder)
        t.write_host_file(letter(), relative, bytes);
    else
        testing::put_file(image(t), "::" + std::string(relative), bytes);
}

void SweptDrive::make_directory(const TestSession& t, std::string_view relative) const
{
    if (m_kind == Kind::folder)
        t.make_host_directory(letter(), relative);
    else
        run_tool({"mmd", "-i", image(t), "::" + std::string(relative)});
}

std::optional<std::string> SweptDrive::read(const TestSession& t, std::string_view relative) const
{
    if (m_kind == Kind::image)
        return image_file(image(t), "::" + std::string(relative));
    // Asked first, so that a missing file becomes nullopt and is not handed to read_host_file.
    if (!t.host_exists(letter(), relative))
        return std::nullopt;
    return t.read_host_file(letter(), relative);
}

std::vector<std::string> SweptDrive::entries(const TestSession& t) const
{
    std::vector<std::string> found;
    if (m_kind == Kind::image) {
        // Cuts the three characters "::/", so "::/PLOTS/OUT.PLT" becomes "PLOTS/OUT.PLT". The list
        // is already sorted, and dropping a common prefix keeps its order.
        for (const std::string& entry : image_entries(image(t)))
            found.push_back(entry.substr(std::string_view("::/").size()));
        return found;
    }
    const std::filesystem::path root = t.host_path(letter());
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string relative = entry.path().lexically_relative(root).string();
        // Drops hidden entries at any depth: ".x" by its first character, "PLOTS/.x" by "/.", and
        // likewise whatever lies below a hidden directory.
        if (relative.starts_with('.') || relative.find("/.") != std::string::npos)
            continue;
        found.push_back(entry.is_directory() ? relative + "/" : relative);
    }
    std::sort(found.begin(), found.end());
    return found;
}

void SweptDrive::expect_volume_sound(const TestSession& t, const FaultPoint& point) const
{
    if (m_kind == Kind::image) {
        // With nth at 0 no fault was injected, so even lost clusters are refused; after a fault
        // they are tolerated. An empty result means the check had no complaint.
        EXPECT_EQ(check_volume(image(t), point.nth == 0 ? Lost::refused : Lost::allowed), "");
    }
}

void SweptDrive::expect_volume_clean(const TestSession& t) const
{
    if (m_kind == Kind::image) {
        EXPECT_EQ(check_volume(image(t), Lost::refused), "");
    }
}

void SweptDrive::sweep(const FaultScenario& scenario, std::string_view operation) const
{
    if (m_kind == Kind::folder)
        expect_every_call_covered(scenario, operation);
    else
        sweep_image_faults(scenario, operation);
}

std::string swept_drive_name(const ::testing::TestParamInfo<SweptDrive::Kind>& info)
{
    return info.param == SweptDrive::Kind::folder ? "Folder" : "Image";
}

}  // namespace zuz::testing
