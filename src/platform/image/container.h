// Disk images kept in a container format rather than as the disk's bytes:
// the virtual disks of emulators and virtual machines. Which format a file
// is comes from its signature, whatever its name. The formats the run can
// use are read and written through an NBD export of the image
// (nbd_export.h); the others are named, so that the user learns what the
// file is and how to make a raw image of it.
//
// A fixed VHD is the disk's bytes with a 512-byte footer: it is read as a
// raw image that ends before its footer.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zuz::platform::image {

struct ContainerFormat {
    std::string_view name;          // as the user knows it: "qcow2", "VHD"
    std::string_view server_name;   // the server's name of the format; empty when it cannot be used
    // The format takes no writes in place (a stream-optimized VMDK, its
    // grains compressed): its disk is a write-protected one.
    bool read_only = false;
};

// The container format of a file from its first 512 bytes and its last 512
// bytes (`tail`, empty for a file shorter than 1024 bytes); nothing for a
// raw image, a fixed VHD among them.
std::optional<ContainerFormat> container_format(std::span<const std::uint8_t> head, std::span<const std::uint8_t> tail);

// Whether the last 512 bytes of a file are the footer of a fixed VHD.
bool fixed_vhd_footer(std::span<const std::uint8_t> tail);

// The command that makes a raw image of a container file, for a refusal.
std::string raw_conversion_command(std::string_view image_file);

}  // namespace zuz::platform::image
