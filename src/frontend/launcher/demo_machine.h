// The throw-away machine of --demo, on which anyone can try the whole
// installation without a real ZUZ drivers disk: a new folder under the
// temporary folder ($TMPDIR when it is an absolute path, else /tmp) that
// holds drive C: with a typical CONFIG.SYS and AUTOEXEC.BAT, and the
// diskette drive A: with a sample ZUZ drivers disk, a stand-in file for
// ZOZUZE.SYS and for every driver file the catalogue names, each saying
// inside that it is a stand-in. The folder is kept after the run, so that
// what the installer did can be looked at.
#pragma once

#include <string>
#include <vector>

#include "frontend/launcher/launcher_options.h"
#include "frontend/launcher/machine_setup.h"

namespace zuz::frontend {

// A: the diskette drive in `folder`/drive_a, whose disk is in; C: the fixed
// drive in `folder`/drive_c.
std::vector<DriveMapping> demo_drives(const std::string& folder);

struct DemoMachine {
    std::string folder;
    std::vector<DriveMapping> drives;
    std::string error;  // empty when the machine was made
};

// Makes a new demo machine. Nothing is left behind when that fails.
DemoMachine make_demo_machine(const EnvironmentLookup& environment);

// What the launcher prints when a demo run ends.
std::string demo_farewell(const std::string& folder);

}  // namespace zuz::frontend
