// The drives of a PC emulator's configuration file (--emulator-conf), so
// that the installer runs straight on the emulator's folders and disks.
//
// A DOSBox or DOSBox-X configuration gives its drives by the mount and
// imgmount lines of its [autoexec] section (dosbox_conf.h). An 86Box or
// PCem machine file names floppy and hard-disk images (machine_conf.h),
// relative to the machine file's folder, and they are lettered as DOS
// letters them at boot: floppy drive 1 is A: and 2 is B:; the hard disks,
// in the BIOS's order, get C: on from their FAT partitions: first the first
// primary partition of each disk, then the logical drives of each disk,
// then the other primary partitions of each disk. A disk or partition that
// cannot be used is left out with a note, its letter as DOS would give it
// unused, so that every other drive keeps the letter it has in the
// emulator.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "frontend/launcher/dosbox_conf.h"
#include "platform/image/image_volume.h"

namespace zuz::frontend {

// The volumes of a hard-disk image (platform::image::disk_volumes).
using DiskProbe = std::function<platform::image::DiskVolumes(const std::string& image_file)>;

// `conf_path` is the file's path, whose folder a machine file's relative
// paths start from.
ConfDrives read_emulator_conf(std::string_view text, const std::string& conf_path,
                              const EnvironmentLookup& environment, const DiskProbe& probe);

}  // namespace zuz::frontend
