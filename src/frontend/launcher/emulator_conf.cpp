/*
 * Gives the drives of an emulator's configuration text, trying it as a machine file first and as a
 * DOSBox file when that gives nothing. For a machine file, a MachineLetters object takes the
 * floppy images, which have fixed letters, then the hard disks in their listed order, whose
 * volumes the probe reports. Hard-disk letters are given out only in take(), once all disks are
 * known, because the order goes across the disks. What cannot be used becomes a note, and a
 * machine left with no drive is an error.
 */
#include "frontend/launcher/emulator_conf.h"

#include <algorithm>

#include "frontend/launcher/conf_text.h"
#include "frontend/launcher/machine_conf.h"
#include "platform/ascii.h"

namespace zuz::frontend {

namespace {

using platform::image::DiskVolume;
using platform::image::DiskVolumes;

std::string at_line(int line) { return "line " + std::to_string(line) + ": "; }

// take() must be called last and once, since it letters the disks collected so far and moves the
// result out. The probe is held by reference and must outlive the object.
class MachineLetters {
public:
    MachineLetters(std::string folder, const DiskProbe& probe) : m_folder(std::move(folder)), m_probe(probe) {}

    void floppy(const MachineDisk& disk);
    void hard_disk(const MachineDisk& disk);
    ConfDrives take();

private:
    struct Disk {
        std::string file;
        int line = 0;
        std::vector<DiskVolume> volumes;
        bool write_protected = false;
    };
    void add(DriveMapping drive, int line, const std::string& named);
    std::optional<std::string> host_file(const MachineDisk& disk);
    void letter(const Disk& disk, const DiskVolume& volume);
    void note(int line, const std::string& text) { m_result.notes.push_back(at_line(line) + text); }

    std::string m_folder;  // the machine file's, with a final slash; empty for the current folder
    const DiskProbe& m_probe;
    std::vector<Disk> m_disks;
    char m_next = 'C';
    ConfDrives m_result;
};

// The Windows test comes before the slashes are turned, on the path as written. With the machine
// file in /vm, a relative disks\c.img becomes /vm/disks/c.img, while a path beginning with a slash
// is kept.
std::optional<std::string> MachineLetters::host_file(const MachineDisk& disk)
{
    if (windows_path(disk.file)) {
        note(disk.line, platform::shown_text(disk.file) +
                            " is a Windows path, which names no file here; its disk is left out");
        return std::nullopt;
    }
    // A Windows host's backslashes separate folders.
    std::string file = disk.file;
    std::replace(file.begin(), file.end(), '\\', '/');
    return file.starts_with('/') ? file : m_folder + file;
}

void MachineLetters::floppy(const MachineDisk& disk)
{
    if (disk.drive > 2) {
        note(disk.line, "floppy drive " + std::to_string(disk.drive) +
                            " gets no DOS drive letter (DOS letters two floppy drives), so its image is left out");
        return;
    }
    const std::optional<std::string> file = host_file(disk);
    if (!file)
        return;
    DriveMapping drive{disk.drive == 1 ? 'A' : 'B', *file, platform::DriveKind::diskette, FolderCreation::must_exist};
    drive.image = true;
    drive.write_protected = disk.write_protected;
    add(std::move(drive), disk.line, platform::shown_text(*file));
}

// A drive found; one the machine write-protects is write-protected here
// too, and the note says so.
void MachineLetters::add(DriveMapping drive, int line, const std::string& named)
{
    if (drive.write_protected)
        note(line, std::string("drive ") + drive.letter + ": (" + named +
                       ") is write-protected, so nothing is written to it");
    m_result.drives.push_back(std::move(drive));
}

void MachineLetters::hard_disk(const MachineDisk& disk)
{
    const std::optional<std::string> file = host_file(disk);
    if (!file)
        return;
    const DiskVolumes volumes = m_probe(*file);
    const std::string named = "hard disk " + std::to_string(disk.drive) + " (" + platform::shown_text(*file) + ")";
    // An error with some volumes still leaves those volumes usable; only an error with none drops
    // the disk. That is also why back() below has an element to read.
    if (!volumes.error.empty() && volumes.volumes.empty()) {
        note(disk.line, named + " is left out: " + volumes.error);
        return;
    }
    if (!volumes.error.empty())
        note(disk.line, named + ": its partitions after partition " + std::to_string(volumes.volumes.back().partition) +
                            " are left out: " + volumes.error);
    m_disks.push_back({*file, disk.line, volumes.volumes, disk.write_protected});
}

void MachineLetters::letter(const Disk& disk, const DiskVolume& volume)
{
    const std::string named = platform::shown_text(disk.file) +
                              (volume.partition == 0 ? "" : " partition " + std::to_string(volume.partition));
    // Once Z: is given the counter stands one past it, and every further volume gets just a note.
    if (m_next > 'Z') {
        note(disk.line, named + " gets no drive letter: the letters end at Z:");
        return;
    }
    // The letter is used up before the volume's error is looked at, so a bad volume on D: leaves
    // the next one at E: instead of moving it down.
    const char letter = m_next++;
    if (!volume.error.empty()) {
        note(disk.line, std::string("drive ") + letter + ": (" + named + ") is left out: " + volume.error);
        return;
    }
    DriveMapping drive{letter, disk.file, platform::DriveKind::fixed, FolderCreation::must_exist};
    drive.image = true;
    drive.partition = volume.partition;
    drive.write_protected = disk.write_protected;
    add(std::move(drive), disk.line, named);
}

// Two disks, each with two primary partitions and one logical drive, are lettered C: and D: for
// the first primaries, E: and F: for the logical drives, G: and H: for the other primaries. The
// pointers kept for the last pass point into m_disks, which must not change until it ends.
ConfDrives MachineLetters::take()
{
    // The first primary partition of each disk, the logical drives of each
    // disk, the other primary partitions of each disk.
    std::vector<std::vector<const DiskVolume*>> others(m_disks.size());
    for (std::size_t i = 0; i < m_disks.size(); ++i) {
        bool first = true;
        for (const DiskVolume& volume : m_disks[i].volumes) {
            if (first && !volume.logical()) {
                letter(m_disks[i], volume);
                first = false;
            } else if (!volume.logical()) {
                others[i].push_back(&volume);
            }
        }
    }
    for (const Disk& disk : m_disks)
        for (const DiskVolume& volume : disk.volumes)
            if (volume.logical())
                letter(disk, volume);
    for (std::size_t i = 0; i < m_disks.size(); ++i)
        for (const DiskVolume* volume : others[i])
            letter(m_disks[i], *volume);
    return std::move(m_result);
}

ConfDrives read_machine(const MachineConf& machine, const std::string& conf_path, const DiskProbe& probe)
{
    // For /vm/pc.cfg the folder is /vm/, ready to be put before a relative image path.
    const std::size_t slash = conf_path.rfind('/');
    MachineLetters letters(slash == std::string::npos ? std::string() : conf_path.substr(0, slash + 1), probe);
    for (const MachineDisk& floppy : machine.floppies)
        letters.floppy(floppy);
    for (const MachineDisk& disk : machine.hard_disks)
        letters.hard_disk(disk);
    ConfDrives result = letters.take();
    // The notes from reading the machine file go before those from lettering its drives.
    result.notes.insert(result.notes.begin(), machine.notes.begin(), machine.notes.end());
    if (result.drives.empty())
        result.error = "its " + std::string(machine.emulator) +
                       " machine has no floppy or hard-disk image that can be a drive";
    return result;
}

}  // namespace

ConfDrives read_emulator_conf(std::string_view text, const std::string& conf_path,
                              const EnvironmentLookup& environment, const DiskProbe& probe)
{
    if (const std::optional<MachineConf> machine = read_machine_conf(text))
        return read_machine(*machine, conf_path, probe);
    return read_dosbox_conf(text, environment);
}

}  // namespace zuz::frontend
