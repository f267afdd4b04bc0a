// The drives of a DOSBox or DOSBox-X configuration file, so that the
// installer runs straight on the folders and images the emulator mounts.
//
// Only the [autoexec] section counts, and in it the lines that mount a host
// folder: "mount X DIR", where DIR may be quoted and may begin with "~" (the
// home folder), and "-t floppy" makes X a diskette drive. A relative DIR is
// taken from the current folder, as the emulator takes it when started
// here. The emulator keeps the first mount of a letter and refuses the
// others, and so does this reader. "imgmount X FILE" lines of FAT floppy
// and hard-disk images become image drives ("-t floppy" a diskette drive),
// whatever format the image is kept in (the image layer tells it from the
// file's contents). CD-ROM drives and images, RAM drives, overlays, images
// mounted by drive number and other file systems are left out with a note:
// they are nothing to install into. A mount or imgmount with -ro (DOSBox-X
// mounts folders read-only so, and every flavour images) is a
// write-protected drive, with a note that says so.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "frontend/launcher/launcher_options.h"
#include "frontend/launcher/machine_setup.h"

namespace zuz::frontend {

struct ConfDrives {
    std::vector<DriveMapping> drives;
    std::vector<std::string> notes;  // "line 12: ...", for what was left out
    std::string error;               // "line 7: ...", empty when the file is sound
};

ConfDrives read_dosbox_conf(std::string_view text, const EnvironmentLookup& environment);

// `drives` with each letter of `overrides` replaced or added.
std::vector<DriveMapping> with_overrides(std::vector<DriveMapping> drives, const std::vector<DriveMapping>& overrides);

}  // namespace zuz::frontend
