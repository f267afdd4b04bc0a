// Fault sweeps over an image drive: each DOS operation that the installer's
// writing is made of runs again and again on a fresh copy of one image,
// with one read, write, seek or sync of the image failing each time (the
// first, then the second, ...), once or from then on, or the machine
// crashing there; or with the power cut at each sync and at the end,
// keeping each prefix and some random subsets of the unsynced sectors.
// After every run mtools reads each file back: it is old or
// new, and new only when the operation said so (unless the machine
// crashed); fsck.fat -n finds nothing worse than lost clusters, and nothing
// at all after a run without faults.
//
// The same sweep runs on a FAT12 volume in a qcow2 image, read and written
// through the server's export: there every read, write and flush of the
// export is a fault point (support/faulty_block_device.h), a flush being
// the sync a power cut is cut at. After each run qemu-img check finds no
// corruption (leaked clusters allowed after a fault), and the disk,
// converted to raw, is checked as a raw image is.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <tuple>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/dos/dos.h"
#include "platform/pc/screen.h"
#include "image_test_files.h"
#include "support/fat_tools.h"
#include "support/faulty_block_device.h"
#include "support/faulty_file_system.h"
#include "support/temporary_folder.h"

namespace zuz::platform {
namespace {

using testing::BlockCall;
using testing::BlockFaults;
using testing::FatSize;
using testing::FaultRepeat;
using testing::FaultyFileSystem;
using testing::HostFault;

struct Expected {
    std::string dos_path;  // for mtools ("::CONFIG.SYS")
    std::string old_bytes;  // "(missing)" when the file is not there before
    std::string new_bytes;  // "(missing)" when the operation removes it
};

struct Scenario {
    const char* name;
    std::function<void(const std::string& image)> prepare;  // through mtools
    std::function<DosError(Dos&)> operation;
    std::vector<Expected> files;
    // A move between directories frees the old entry, then writes the new
    // one: a disk that takes no write after the first leaves the file under
    // neither name (its clusters lost), as a crash there would. Where it
    // still takes writes, the old entry is written back.
    bool two_entry_writes = false;
};

// The images swept: a diskette, a FAT32 volume, the same diskette cut
// after its last used sector (as archives keep them), whose new clusters
// lie in its missing tail, and the diskette in a qcow2 image.
enum class Swept { fat12, fat32, cut_diskette, qcow2 };

const char* swept_name(Swept swept)
{
    return swept == Swept::fat12          ? "FAT12"
           : swept == Swept::fat32        ? "FAT32"
           : swept == Swept::cut_diskette ? "FAT12 cut short"
                                          : "FAT12 in qcow2";
}

struct Mode {
    HostFault fault;
    FaultRepeat repeat;
    const char* name;
};

const std::string big_new(70000, 'n');

std::vector<Scenario> scenarios()
{
    const auto fill_directory = [](const std::string& image) {
        testing::run_tool({"mmd", "-i", image, "::SUB"});
        // A 512-byte cluster holds 16 entries: "." and ".." and 14 files.
        for (int i = 0; i < 14; ++i)
            testing::put_file(image, "::SUB/F" + std::to_string(i) + ".TXT", "f");
    };
    return {
        {"replacing a long-named file",
         [](const std::string& image) {
             testing::put_file(image, "::Replace Me Long.txt", std::string(3000, 'o'));
             testing::put_file(image, "::Keep Me Long.txt", "kept");
         },
         [](Dos& dos) { return write_file(dos, "D:\\REPLAC~1.TXT", big_new); },
         {{"::REPLAC~1.TXT", std::string(3000, 'o'), big_new}, {"::Keep Me Long.txt", "kept", "kept"}}},
        {"a new file that grows its directory",
         [fill_directory](const std::string& image) {
             // Clusters that held a file before: a directory that grows
             // into one must not show what it held.
             testing::put_file(image, "::GONE.BIN", std::string(65536, 'x'));
             fill_directory(image);
             testing::run_tool({"mdel", "-i", image, "::GONE.BIN"});
         },
         [](Dos& dos) { return write_file(dos, "D:\\SUB\\NEW.TXT", "new"); },
         {{"::SUB/NEW.TXT", "(missing)", "new"}, {"::SUB/F13.TXT", "f", "f"}}},
        {"making a directory", [](const std::string&) {},
         [](Dos& dos) {
             const DosError made = dos.make_directory("D:\\CP10");
             return made != DosError::none ? made : write_file(dos, "D:\\CP10\\X.TXT", "x");
         },
         {{"::CP10/X.TXT", "(missing)", "x"}}},
        {"replacing a file by a finished one",
         [](const std::string& image) {
             testing::put_file(image, "::CONFIG.SYS", "old");
             testing::put_file(image, "::CONFIG.NEW", "new");
         },
         [](Dos& dos) { return dos.replace_file("D:\\CONFIG.NEW", "D:\\CONFIG.SYS"); },
         {{"::CONFIG.SYS", "old", "new"}}},
        {"moving a file into a directory that grows",
         [fill_directory](const std::string& image) {
             fill_directory(image);
             testing::put_file(image, "::A.TXT", "moved");
         },
         [](Dos& dos) { return dos.replace_file("D:\\A.TXT", "D:\\SUB\\A.TXT"); },
         {{"::SUB/A.TXT", "(missing)", "moved"}, {"::A.TXT", "moved", "(missing)"}, {"::SUB/F13.TXT", "f", "f"}},
         true},
        {"making a directory in a full one", fill_directory,
         [](Dos& dos) {
             const DosError made = dos.make_directory("D:\\SUB\\CP10");
             return made != DosError::none ? made : write_file(dos, "D:\\SUB\\CP10\\X.TXT", "x");
         },
         {{"::SUB/CP10/X.TXT", "(missing)", "x"}, {"::SUB/F13.TXT", "f", "f"}}},
        {"a new entry over the end mark with stale entries after it",
         [](const std::string& image) {
             // Empty files, so that no clusters are left lost.
             testing::put_file(image, "::FIRST.TXT", "");
             testing::put_file(image, "::STALE.TXT", "");
             // FIRST.TXT's entry becomes the end mark, as another system may
             // leave a directory: STALE.TXT's entry after it is no entry.
             std::fstream file(image, std::ios::in | std::ios::out | std::ios::binary);
             std::stringstream bytes;
             bytes << file.rdbuf();
             const std::size_t at = bytes.str().find("FIRST   TXT");
             ASSERT_NE(at, std::string::npos);
             file.seekp(static_cast<std::streamoff>(at));
             file.put('\0');
         },
         [](Dos& dos) { return write_file(dos, "D:\\NEW.TXT", "new"); },
         {{"::NEW.TXT", "(missing)", "new"}, {"::STALE.TXT", "(missing)", "(missing)"}}},
        {"removing a long-named file",
         [](const std::string& image) { testing::put_file(image, "::Delete Me Long.txt", "gone"); },
         [](Dos& dos) { return dos.remove_file("D:\\DELETE~1.TXT"); },
         {{"::DELETE~1.TXT", "gone", "(missing)"}}},
    };
}

// A fresh copy of the prepared image, its blocks of zeros left as holes:
// the FAT32 volume is 40 MB, nearly all of it never written.
void copy_image(const std::string& base_bytes, const std::string& image)
{
    constexpr std::size_t block = 4096;
    const int fd = ::open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(base_bytes.size())), 0);
    for (std::size_t at = 0; at < base_bytes.size(); at += block) {
        const std::string_view piece = std::string_view(base_bytes).substr(at, block);
        if (piece.find_first_not_of('\0') != std::string_view::npos) {
            ASSERT_EQ(::pwrite(fd, piece.data(), piece.size(), static_cast<off_t>(at)),
                      static_cast<ssize_t>(piece.size()));
        }
    }
    ::close(fd);
}

std::string read_image(const std::string& image)
{
    std::stringstream bytes;
    bytes << std::ifstream(image, std::ios::binary).rdbuf();
    return bytes.str();
}

struct RunResult {
    bool reached = false;
    int calls = 0;
    int held = 0;  // sectors and changes held back at a power cut
};

// The faults of one run: the host's, or the export's on a container.
struct RunFaults {
    PosixFileSystem posix;
    FaultyFileSystem host{posix};
    BlockFaults blocks;
    bool on_blocks = false;

    void arm(const Mode& mode, int nth, int outcome)
    {
        if (on_blocks) {
            blocks.fail(mode.fault == HostFault::power_cut ? std::optional(BlockCall::flush) : std::nullopt, nth,
                        mode.fault, mode.repeat);
            blocks.power_cut_outcome(outcome);
            return;
        }
        host.fail(counted(mode), nth, mode.fault, mode.repeat);
        host.power_cut_outcome(outcome);
    }
    static std::optional<HostCall> counted(const Mode& mode)
    {
        return mode.fault == HostFault::short_write ? std::optional(HostCall::write)
               : mode.fault == HostFault::power_cut ? std::optional(HostCall::sync)
                                                    : std::nullopt;
    }
    int calls(const Mode& mode) const
    {
        if (on_blocks)
            return mode.fault == HostFault::power_cut ? blocks.calls(BlockCall::flush) : blocks.total_calls();
        return counted(mode) ? host.calls(*counted(mode)) : host.total_calls();
    }
    bool crashed() const { return on_blocks ? blocks.crashed() : host.crashed(); }
    void cut_power_now() { on_blocks ? blocks.cut_power_now() : host.cut_power_now(); }
    int held_at_cut() const { return on_blocks ? blocks.held_at_cut() : host.held_at_cut(); }
    void clear_faults() { on_blocks ? blocks.clear_faults() : host.clear_faults(); }
};

// A container's disk as raw bytes, after qemu-img check has found no
// corruption in it (leaked clusters only where `lost` allows them).
std::string raw_disk(const std::string& container, testing::Lost lost)
{
    const testing::ToolResult checked = testing::run_tool({"qemu-img", "check", "-f", "qcow2", container});
    // 3: leaked clusters, the rest of the image sound.
    EXPECT_TRUE(checked.status == 0 || (checked.status == 3 && lost == testing::Lost::allowed)) << checked.output;
    const std::string raw = container + ".raw";
    const testing::ToolResult converted =
        testing::run_tool({"qemu-img", "convert", "-f", "qcow2", "-O", "raw", container, raw});
    EXPECT_EQ(converted.status, 0) << converted.output;
    return raw;
}

// One run with the nth counted call failing (none for 0); a power cut that
// the operation does not reach comes after its last call.
RunResult run_once(const Scenario& scenario, const std::string& base_bytes, const std::string& image,
                   const Mode& mode, int nth, Swept swept, int outcome = 0, std::uint64_t volume_bytes = 0)
{
    copy_image(base_bytes, image);
    RunResult run;
    bool crashed = false;
    DosError result = DosError::none;
    {
        Screen screen;
        RunFaults faults;
        faults.on_blocks = swept == Swept::qcow2;
        Dos dos(screen, faults.host);
        dos.set_device_filter(faults.blocks.filter());
        EXPECT_EQ(dos.mount_image('D', image, 0, DriveKind::fixed), "");
        const int before = faults.calls(mode);
        if (nth > 0)
            faults.arm(mode, nth, outcome);
        // A crash leaves the disk dead and the operation going on against
        // it: the image must stay as the crash left it.
        std::optional<std::string> at_crash;
        faults.host.on_crash([&] { at_crash = read_image(image); });
        result = scenario.operation(dos);
        const bool reached = faults.crashed();
        if (nth > 0)
            faults.cut_power_now();
        crashed = faults.crashed();
        faults.clear_faults();
        if (at_crash) {
            EXPECT_TRUE(read_image(image) == *at_crash) << "the image changed after the crash";
        }
        run = {reached || (nth > 0 && faults.calls(mode) - before >= nth), faults.calls(mode) - before,
               faults.held_at_cut()};
        // What an operation has done is lasting once it returns.
        if (crashed && !run.reached) {
            EXPECT_EQ(run.held, 0) << scenario.name << ": changes not yet synced when the operation returned";
        }
        // The drive, and with it a container's server, goes here.
    }
    if (nth > 0 && !run.reached && !crashed)
        return run;
    SCOPED_TRACE(std::string(scenario.name) + ", " + mode.name + " at image call " + std::to_string(nth) +
                 (mode.fault == HostFault::power_cut ? ", outcome " + std::to_string(outcome) : std::string()));
    const testing::Lost lost = nth == 0 ? testing::Lost::refused : testing::Lost::allowed;
    const std::string volume = swept == Swept::qcow2 ? raw_disk(image, lost) : image;
    // A diskette image cut short never grows past its volume; fsck.fat
    // reads it whole, its missing tail as the zeros it stands for.
    if (volume_bytes != 0) {
        EXPECT_LE(std::filesystem::file_size(image), volume_bytes);
        std::filesystem::resize_file(image, volume_bytes);
    }
    for (const Expected& file : scenario.files) {
        const std::string now = mtype(volume, file.dos_path);
        const bool disk_died = mode.repeat == FaultRepeat::from_then_on && result != DosError::none;
        if (crashed || (scenario.two_entry_writes && disk_died))
            EXPECT_TRUE(now == file.old_bytes || now == file.new_bytes) << file.dos_path << " is neither old nor new";
        else
            EXPECT_EQ(now, result == DosError::none ? file.new_bytes : file.old_bytes)
                << file.dos_path << " after " << static_cast<int>(result);
    }
    EXPECT_EQ(testing::check_volume(volume, lost), "");
    return run;
}

// Each kind of volume and each scenario is a test of its own, so that
// they run side by side.
class ImageFaultSweep : public ::testing::TestWithParam<std::tuple<Swept, std::size_t>> {};

TEST_P(ImageFaultSweep, every_image_call_failed_leaves_each_file_old_or_new)
{
    const Mode modes[] = {
        {HostFault::io_error, FaultRepeat::once, "input/output error, once"},
        {HostFault::io_error, FaultRepeat::from_then_on, "input/output error, from then on"},
        // A short write is followed by another of the rest. A host that then
        // writes nothing more would tear a directory entry, which a disk
        // writes whole (one sector) or not at all: no file system keeps its
        // entries whole on such a host, and that mode is left out here.
        {HostFault::short_write, FaultRepeat::once, "a short write"},
        {HostFault::crash, FaultRepeat::once, "crash"},
        {HostFault::power_cut, FaultRepeat::once, "power cut"},
    };
    const Scenario scenario = scenarios()[std::get<1>(GetParam())];
    const Swept swept = std::get<0>(GetParam());
    testing::TemporaryFolder folder;
    const std::string base = folder.path("base.img");
    const std::string image = folder.path("run.img");
    testing::make_image(base, swept == Swept::fat32 ? FatSize::fat32 : FatSize::fat12);
    scenario.prepare(base);
    if (swept == Swept::qcow2) {
        const testing::ToolResult made =
            testing::run_tool({"qemu-img", "convert", "-f", "raw", "-O", "qcow2", base, base + ".qcow2"});
        ASSERT_EQ(made.status, 0) << made.output;
    }
    std::string base_bytes = read_image(swept == Swept::qcow2 ? base + ".qcow2" : base);
    std::uint64_t volume_bytes = 0;
    if (swept == Swept::cut_diskette) {
        volume_bytes = base_bytes.size();
        base_bytes.resize((base_bytes.find_last_not_of('\0') / 512 + 1) * 512);
    }
    std::string points;
    for (const Mode& mode : modes) {
        // A block device takes a write whole or not at all.
        if (swept == Swept::qcow2 && mode.fault == HostFault::short_write)
            continue;
        const RunResult clean = run_once(scenario, base_bytes, image, mode, 0, swept, 0, volume_bytes);
        int nth = 1;
        int runs = 0;
        std::string held_back;
        for (;; ++nth) {
            const RunResult run = run_once(scenario, base_bytes, image, mode, nth, swept, 0, volume_bytes);
            if (mode.fault == HostFault::power_cut) {
                // Every prefix of what was held back, then seeded subsets.
                const int outcomes = run.held == 0 ? 1 : run.held + 1 + testing::power_cut_subsets;
                for (int outcome = 1; outcome < outcomes; ++outcome)
                    run_once(scenario, base_bytes, image, mode, nth, swept, outcome, volume_bytes);
                runs += outcomes;
                held_back += (held_back.empty() ? "" : " ") + std::to_string(run.held);
            }
            if (!run.reached || nth >= 100000)
                break;
        }
        EXPECT_EQ(nth - 1, clean.calls) << scenario.name << ", " << mode.name << ": every call a fault point";
        points += std::string(points.empty() ? "" : "; ") + mode.name + " " +
                  (mode.fault == HostFault::power_cut
                       ? std::to_string(nth) + " cut points (" + std::to_string(nth - 1) +
                             " syncs and the end), held back " + held_back + ", " + std::to_string(runs) + " runs"
                       : std::to_string(nth - 1));
    }
    std::printf("[ sweep    ] %s (%s): %s\n", scenario.name, swept_name(swept), points.c_str());
}

INSTANTIATE_TEST_SUITE_P(Kinds, ImageFaultSweep,
                         ::testing::Combine(::testing::Values(Swept::fat12, Swept::fat32, Swept::cut_diskette, Swept::qcow2),
                                            ::testing::Range(std::size_t{0}, scenarios().size())),
                         [](const ::testing::TestParamInfo<std::tuple<Swept, std::size_t>>& info) {
                             std::string name = scenarios()[std::get<1>(info.param)].name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             const Swept swept = std::get<0>(info.param);
                             return std::string(swept == Swept::fat12          ? "fat12_"
                                                : swept == Swept::fat32        ? "fat32_"
                                                : swept == Swept::cut_diskette ? "cut_diskette_"
                                                                               : "qcow2_") +
                                    name;
                         });

}  // namespace
}  // namespace zuz::platform
