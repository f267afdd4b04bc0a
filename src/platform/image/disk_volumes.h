// The volumes of a hard-disk image that DOS gives drive letters, so that a
// machine's disks can be lettered as its DOS letters them: each FAT
// partition that DOS sees (the hidden types it does not), in the order of
// the disk, each with whether the installer can use it. Nothing is written.
#pragma once

#include <string>
#include <vector>

#include "platform/host/host_file_system.h"

namespace zuz::platform::image {

struct DiskVolume {
    int partition = 0;     // 0: the image is one volume; 1 to 4 a primary partition; from 5 a logical drive
    std::string error;     // empty when the volume can be used; else why not, worded to follow "FILE: "
    bool logical() const { return partition > 4; }
};

struct DiskVolumes {
    std::vector<DiskVolume> volumes;  // the primary partitions in table order, then the logical drives
    // Why the image holds no volume at all, or, with volumes, why those
    // after them cannot be found (a chain of logical drives that breaks);
    // empty when the whole disk was read.
    std::string error;
};

DiskVolumes disk_volumes(HostFileSystem& host, const std::string& image_file);

}  // namespace zuz::platform::image
