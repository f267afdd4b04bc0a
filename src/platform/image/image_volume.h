// Opening a drive's image file as a FAT volume: the image read or written
// through the host file system (or, for a container image, its disk through
// the export of a server the run starts: container.h, nbd_export.h), its
// partition found, its boot sector checked. Every refusal comes with one
// reason, worded to follow "FILE: ".
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/host/host_file_system.h"
#include "platform/image/block_device.h"
#include "platform/image/fat_volume.h"

namespace zuz::platform::image {

struct OpenedImage {
    int image_fd = -1;                   // the image file, to be closed by the caller
    HostStatus image_status;
    std::unique_ptr<FatVolume> volume;
    std::uint64_t volume_offset = 0;     // where the volume begins in the image file
    std::string error;                   // empty on success (and then image_fd >= 0)
};

// `partition`: 0 for a raw volume or the first FAT partition, 1 to 4 for
// that primary partition of a partitioned image, from 5 for that logical
// drive. An image that cannot be written
// (no write permission, a read-only host file system) is a write-protected
// disk. A container's disk passes through `filter` when there is one.
OpenedImage open_image(HostFileSystem& host, const std::string& image_file, int partition, int fd_base,
                       const DeviceFilter* filter = nullptr);

// Why the file cannot be opened as that volume (worded to follow "FILE: "),
// empty when it can. Nothing is written.
std::string image_refusal(HostFileSystem& host, const std::string& image_file, int partition);

// Which volume of which file a drive on the image is: the image file's
// device and inode and the byte offset of the volume, as "DEV:INODE:OFFSET";
// empty when the file cannot be opened as that volume. Nothing is written.
// A container image's volume is told by its partition number instead of
// its offset ("DEV:INODE:@N"), so that no server is started for it.
std::string volume_place(HostFileSystem& host, const std::string& image_file, int partition);

}  // namespace zuz::platform::image
