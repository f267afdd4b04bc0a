// The tools that the image tests take their word from instead of ours:
// mkfs.fat and sfdisk make images, mtools puts files in and reads them
// back, fsck.fat -n checks a volume without changing it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zuz::testing {

struct ToolResult {
    int status = -1;  // the exit status, or -1 when the tool did not run
    std::string output;  // standard output and standard error
};

// Runs a command line of words, each passed as one argument.
ToolResult run_tool(const std::vector<std::string>& words);

enum class FatSize { fat12, fat16, fat32 };

// A fresh image file of one FAT volume: a 1.44 MB diskette (FAT12), 32 MB
// (FAT16) or 40 MB with 512-byte clusters (FAT32). With a partition table,
// the volume is the first partition, starting at sector 2048.
enum class Partitioned { no, yes };
void make_image(const std::string& path, FatSize size, Partitioned partitioned = Partitioned::no);
// The mtools image argument for `path` ("path@@offset" for a partitioned one).
std::string mtools_image(const std::string& path, Partitioned partitioned = Partitioned::no);

// A host file copied onto the image as `dos_path` ("::CONFIG.SYS").
void put_file(const std::string& image, std::string_view dos_path, std::string_view bytes);
// A file's bytes read back by mtype, or nothing when mtools cannot read it.
std::string read_file(const std::string& image, std::string_view dos_path, bool& found);
// The names in a directory of the image as mdir lists them, long names too.
std::string list_directory(const std::string& image, std::string_view dos_path);

// What fsck.fat -n says of an image that it finds anything to say of;
// empty when the volume is clean. With Lost::allowed a volume whose only
// trouble is lost clusters (and a second FAT a step behind) counts as clean.
enum class Lost { refused, allowed };
std::string check_volume(const std::string& image, Lost lost = Lost::refused, std::uint64_t offset = 0);

}  // namespace zuz::testing
