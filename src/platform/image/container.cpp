#include "platform/image/container.h"

#include <algorithm>
#include <array>


namespace zuz::platform::image {

namespace {

bool starts_with(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view text)
{
    return bytes.size() >= at + text.size() &&
           std::equal(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

std::uint32_t big_endian32(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 | std::uint32_t{bytes[at + 2]} << 8 |
           bytes[at + 3];
}

struct Signature {
    std::size_t at;
    std::string_view bytes;
    ContainerFormat format;
};

// Signatures at the start of a file. qcow2 comes before the first version
// of the format, which shares its magic and is told by its version.
constexpr std::array head_signatures{
    Signature{0, "vhdxfile", {"VHDX", "vhdx"}},
    Signature{0, "conectix", {"VHD", "vpc"}},  // a dynamic or differencing disk's copy of its footer
    Signature{0, "KDMV", {"VMDK", "vmdk"}},
    Signature{0, "# Disk DescriptorFile", {"VMDK", "vmdk"}},
    Signature{0x40, "\x7f\x10\xda\xbe", {"VDI", "vdi"}},
    Signature{0, "COWD", {"VMDK (ESX)", ""}},
    Signature{0, "QED", {"QED", ""}},
    Signature{0, "WithoutFreeSpace", {"Parallels", ""}},
    Signature{0, "WithouFreSpacExt", {"Parallels", ""}},
    Signature{0, "Bochs Virtual HD Image", {"Bochs", ""}},
    Signature{0, "#!/bin/sh\n#V2.0 Format", {"cloop", ""}},
};

}  // namespace

bool fixed_vhd_footer(std::span<const std::uint8_t> tail)
{
    // The disk type, at byte 60 of the footer: 2 for a fixed disk.
    return tail.size() == 512 && starts_with(tail, 0, "conectix") && big_endian32(tail, 60) == 2;
}

std::optional<ContainerFormat> container_format(std::span<const std::uint8_t> head, std::span<const std::uint8_t> tail)
{
    if (starts_with(head, 0, "QFI\xfb") && head.size() >= 8)
        return big_endian32(head, 4) >= 2 ? ContainerFormat{"qcow2", "qcow2"} : ContainerFormat{"qcow", ""};
    // A sparse VMDK's compression algorithm, at byte 77 of its header: not
    // 0 for a stream-optimized one.
    if (starts_with(head, 0, "KDMV") && head.size() >= 79 && (head[77] | head[78]) != 0)
        return ContainerFormat{"stream-optimized VMDK", "vmdk", true};
    for (const Signature& signature : head_signatures)
        if (starts_with(head, signature.at, signature.bytes))
            return signature.format;
    if (starts_with(tail, 0, "koly"))
        return ContainerFormat{"DMG", ""};
    return std::nullopt;
}

std::string raw_conversion_command(std::string_view image_file)
{
    const std::size_t slash = image_file.rfind('/');
    const std::size_t dot = image_file.rfind('.');
    std::string raw(image_file.substr(0, dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)
                                             ? dot
                                             : image_file.size()));
    raw += raw + ".img" == image_file ? "-raw.img" : ".img";
    return "qemu-img convert -O raw " + std::string(image_file) + " " + raw;
}

}  // namespace zuz::platform::image
