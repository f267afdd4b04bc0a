#include "frontend/launcher/demo_machine.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string_view>

#include <sys/stat.h>

#include "catalogue/catalogue.h"
#include "frontend/launcher/host_paths.h"
#include "frontend/launcher/output.h"
#include "platform/ascii.h"

namespace zuz::frontend {


namespace {

// DOS text: every line ends with carriage return and line feed.
constexpr std::string_view config_sys =
    "DEVICE=C:\\DOS\\HIMEM.SYS\r\n"
    "DOS=HIGH\r\n"
    "FILES=30\r\n"
    "BUFFERS=20\r\n";

constexpr std::string_view autoexec_bat =
    "@ECHO OFF\r\n"
    "PROMPT $P$G\r\n"
    "PATH C:\\DOS;C:\\\r\n";

constexpr std::string_view base_driver = "ZOZUZE.SYS";

std::string stand_in(const std::string& file_name)
{
    return file_name + ": a stand-in file made for the zuz-install demonstration.\r\n"
                       "It is no ZUZ driver and does nothing; the real one comes on the\r\n"
                       "ZUZ drivers disk.\r\n";
}

// ZOZUZE.SYS and every driver file of the catalogue, each once.
std::set<std::string> sample_disk_files()
{
    std::set<std::string> names{std::string(base_driver)};
    for (int class_number = 1; class_number <= 3; ++class_number)
        for (const DeviceEntry& entry : device_class_entries(class_number))
            if (!entry.driver_name.empty())
                names.insert(std::string(entry.driver_name) + ".SYS");
    return names;
}

bool write_file(const std::string& path, std::string_view bytes)
{
    const auto out = FdOutput::create_file(path);
    if (!out)
        return false;
    *out << bytes;
    // The outcome of the write itself is not looked at here; what close returns decides.
    return out->close();
}

std::string temporary_folder(const EnvironmentLookup& environment)
{
    const char* tmpdir = environment("TMPDIR");
    // An unset, empty or relative TMPDIR falls back to /tmp.
    std::string folder = tmpdir && tmpdir[0] == '/' ? tmpdir : "/tmp";
    // "/var/tmp//" becomes "/var/tmp", while a lone "/" is kept by the size test.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

// Why the machine's files could not all be written; empty when they were.
std::string fill(const std::string& folder)
{
    if (::mkdir((folder + "/drive_c").c_str(), 0777) != 0 || ::mkdir((folder + "/drive_a").c_str(), 0777) != 0)
        return std::strerror(errno);
    // Cleared so that an error left by some earlier call is not given as the reason below.
    errno = 0;
    bool written = write_file(folder + "/drive_c/CONFIG.SYS", config_sys) &&
                   write_file(folder + "/drive_c/AUTOEXEC.BAT", autoexec_bat);
    for (const std::string& name : sample_disk_files())
        written = written && write_file(folder + "/drive_a/" + name, stand_in(name));
    if (written)
        return {};
    // What the failed call of the write left.
    return errno != 0 ? std::strerror(errno) : "a write failed";
}

}  // namespace

// The subfolder names must match those that fill makes, since must_exist is asked for both.
std::vector<DriveMapping> demo_drives(const std::string& folder)
{
    return {
        {'A', folder + "/drive_a", platform::DriveKind::diskette, FolderCreation::must_exist},
        {'C', folder + "/drive_c", platform::DriveKind::fixed, FolderCreation::must_exist},
    };
}

DemoMachine make_demo_machine(const EnvironmentLookup& environment)
{
    DemoMachine demo;
    const std::string parent = temporary_folder(environment);
    std::string pattern = parent + "/zuz-demo.XXXXXX";
    // mkdtemp overwrites the six X characters in place, so from here on pattern is the path of the
    // new folder.
    if (::mkdtemp(pattern.data()) == nullptr) {
        demo.error = "cannot make a folder for the demo machine in " + platform::escaped_text(parent) + ": " +
                     std::strerror(errno);
        return demo;
    }
    // The reason is already held as text, so the removal cannot change it through errno. The
    // message names the parent because the folder itself is gone by then.
    if (const std::string reason = fill(pattern); !reason.empty()) {
        remove_tree(pattern);
        demo.error = "cannot write the demo machine's files in " + platform::escaped_text(parent) + ": " + reason;
        return demo;
    }
    // Reached only when every file was written; on the error returns neither folder nor drives is
    // set here.
    demo.folder = pattern;
    demo.drives = demo_drives(pattern);
    return demo;
}

std::string demo_farewell(const std::string& folder)
{
    return "zuz-install: the demo machine is kept in " + platform::escaped_text(folder) +
           "\n  (C: is its drive_c, A: its drive_a; remove the folder when done)\n";
}

}  // namespace zuz::frontend
