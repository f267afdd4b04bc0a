// The disks of a PC emulator's machine file: 86Box's NAME.cfg and PCem's
// machine configuration, both "key = value" lines in "[section]"s.
//
// 86Box keeps the floppy drives in [Floppy and CD-ROM drives] (older
// versions: [Floppy drives]) as fdd_NN_fn, NN from 01, with fdd_NN_type
// "none" for an absent drive, and the hard disks in [Hard disks] as
// hdd_NN_fn with hdd_NN_parameters "SECTORS, HEADS, CYLINDERS, WP, BUS" and
// the disk's place on its bus (hdd_NN_ide_channel "C:D", hdd_NN_mfm_channel,
// hdd_NN_esdi_channel, hdd_NN_xta_channel, hdd_NN_scsi_id or
// hdd_NN_scsi_location). The BIOS numbers the controller's disks by their
// place on it and the SCSI disks after them, and so does this reader. A
// floppy with fdd_NN_writeprot = 1, and a hard disk whose WP parameter is
// not 0 (the emulator mounts it read-only), is write-protected.
//
// PCem keeps everything before its first section: disc_a and disc_b the
// floppy images, hdc_fn the primary master's image, then hdd_fn, hde_fn,
// hdf_fn, hdg_fn, hdh_fn and hdi_fn the other drives in the order of their
// IDE channels; cdrom_channel and zip_channel name a channel (0 hdc, 1 hdd,
// ...) whose drive is then a CD-ROM or ZIP drive, not a hard disk. PCem
// keeps no write protection of its own in the file (a disc is
// write-protected there when its file is); the machine files of its
// descendants may hold disc_a_writeprot and disc_b_writeprot, and a floppy
// with one set is write-protected here.
//
// Both write an image's path as their host writes paths (a Windows host's
// with backslashes); an empty value is no image.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zuz::frontend {

struct MachineDisk {
    int drive = 0;      // a floppy drive's number, from 1; a hard disk's place in the BIOS's order, from 1
    std::string file;   // as written
    int line = 0;       // where the file is named
    bool write_protected = false;
};

struct MachineConf {
    std::string_view emulator;  // "86Box", "PCem"
    std::vector<MachineDisk> floppies;    // by drive number
    std::vector<MachineDisk> hard_disks;  // in the BIOS's order
    std::vector<std::string> notes;       // "line 12: ...", for what is left out
};

// The machine file's disks; nothing when the text is no machine file of
// either emulator (no key either writes for a disk).
std::optional<MachineConf> read_machine_conf(std::string_view text);

}  // namespace zuz::frontend
