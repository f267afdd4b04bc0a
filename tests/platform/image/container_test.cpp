// Which files are container images, told from images that qemu-img writes
// in each format, and the command a refusal gives for a raw copy.
#include "platform/image/container.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "support/fat_tools.h"
#include "support/temporary_folder.h"

namespace zuz::platform::image {
namespace {

// Turns one raw FAT12 image into each format with qemu-img, hands the two ends of every result to
// container_format through format_of, and compares the answer with a table. The second test gives
// raw_conversion_command plain path strings and touches no file.
std::optional<ContainerFormat> format_of(const std::string& path)
{
    std::stringstream read;
    read << std::ifstream(path, std::ios::binary).rdbuf();
    const std::string bytes = read.str();
    // A file shorter than 512 bytes gives all it has, and one that cannot be opened gives an empty
    // head.
    std::vector<std::uint8_t> head(bytes.begin(),
                                   bytes.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(512, bytes.size())));
    std::vector<std::uint8_t> tail;
    // The tail is filled only where it cannot overlap the head: a file of 700 bytes has a head of
    // 512 and an empty tail.
    if (bytes.size() >= 1024)
        tail.assign(bytes.end() - 512, bytes.end());
    return container_format(head, tail);
}

TEST(ContainerFormat, EachFormatIsToldBySignatureWhateverItsName)
{
    testing::TemporaryFolder folder;
    const std::string raw = folder.path("disk.img");
    testing::make_image(raw, testing::FatSize::fat12);
    struct Case {
        std::vector<std::string> options;  // qemu-img convert's, the format first
        std::string_view name;             // nothing: a raw image
        // Empty beside a filled name for a format that is recognized but has no server name, as
        // with QED.
        std::string_view server_name;
        bool read_only = false;
    };
    const Case cases[] = {
        {{"qcow2"}, "qcow2", "qcow2"},
        {{"qcow2", "-o", "compat=0.10"}, "qcow2", "qcow2"},
        {{"vpc"}, "VHD", "vpc"},
        {{"vpc", "-o", "subformat=fixed"}, "", ""},  // a raw disk with a footer
        {{"vhdx"}, "VHDX", "vhdx"},
        {{"vmdk"}, "VMDK", "vmdk"},
        {{"vmdk", "-o", "subformat=streamOptimized"}, "stream-optimized VMDK", "vmdk", true},
        {{"vdi"}, "VDI", "vdi"},
        {{"qed"}, "QED", ""},
        {{"qcow"}, "qcow", ""},
        {{"parallels"}, "Parallels", ""},
        {{"raw"}, "", ""},
    };
    int made = 0;
    for (const Case& c : cases) {
        // Each copy ends in .img, so the extension gives no hint of the format.
        const std::string image = folder.path("image" + std::to_string(made++) + ".img");
        std::vector<std::string> words{"qemu-img", "convert", "-f", "raw", "-O"};
        // The format must come first in the options, as it completes -O: the fourth case runs "-O
        // vpc -o subformat=fixed" and then the two paths.
        words.insert(words.end(), c.options.begin(), c.options.end());
        words.insert(words.end(), {raw, image});
        const testing::ToolResult converted = testing::run_tool(words);
        ASSERT_EQ(converted.status, 0) << converted.output;
        const std::optional<ContainerFormat> format = format_of(image);
        SCOPED_TRACE(c.options.front());
        // No format found compares as empty names and false, so raw rows need no branch.
        EXPECT_EQ(format ? format->name : "", c.name);
        EXPECT_EQ(format ? format->server_name : "", c.server_name);
        EXPECT_EQ(format && format->read_only, c.read_only);
    }
}

TEST(ContainerFormat, TheRawCopyIsNamedBesideTheImage)
{
    // The last extension gives way to .img, "-raw" is added where that would name the source
    // itself, and the dot in "vm.d" is no extension.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"disk.qcow2", "qemu-img convert -O raw disk.qcow2 disk.img"},
        {"disk.img", "qemu-img convert -O raw disk.img disk-raw.img"},
        {"vm.d/hd", "qemu-img convert -O raw vm.d/hd vm.d/hd.img"},
        {"../vm/hd.vdi", "qemu-img convert -O raw ../vm/hd.vdi ../vm/hd.img"},
    };
    for (const auto& [image, command] : cases)
        EXPECT_EQ(raw_conversion_command(image), command);
}

}  // namespace
}  // namespace zuz::platform::image
