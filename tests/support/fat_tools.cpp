/*
 * Runs external disk tools as child processes, so that tests can make FAT images, move files in
 * and out of them and have a volume checked. Each tool is started by run_tool, which turns a
 * command line into an exit status and the joined text of both output streams. File contents pass
 * between test and tool through temporary host files. An image is known only by its path, so it
 * has to be made before the other functions can work on it. Making and filling an image report
 * failure through gtest; reading, listing and checking hand back text.
 */
#include "support/fat_tools.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace zuz::testing {

namespace {

std::string temporary_pattern()
{
    return (std::filesystem::temp_directory_path() / "zuz-fat-XXXXXX").string();
}

// Returns the path of a new file; mkstemp fills in the X's of the pattern in place, so the pattern
// becomes the name. Removing the file is left to the caller.
std::string temporary_host_file(std::string_view bytes)
{
    std::string pattern = temporary_pattern();
    const int fd = ::mkstemp(pattern.data());
    if (fd >= 0) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        (void)written;
        ::close(fd);
    }
    return pattern;
}

}  // namespace

// The status stays -1 when the pipe or the fork fails or a signal ends the child, and is 127 when
// the program cannot be executed. The first word is the program, looked up in the fixed PATH set
// below.
ToolResult run_tool(const std::vector<std::string>& words)
{
    ToolResult result;
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0)
        return result;
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipe_fds[1], 1);
        ::dup2(pipe_fds[1], 2);
        ::close(pipe_fds[0]);
        ::close(pipe_fds[1]);
        // With empty input, a tool that asks something meets end of file instead of waiting for an
        // answer.
        const int null_fd = ::open("/dev/null", O_RDONLY);
        ::dup2(null_fd, 0);
        std::vector<char*> argv;
        for (const std::string& word : words)
            argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        // mtools must not ask about anything, nor read a user's own settings.
        ::setenv("MTOOLS_SKIP_CHECK", "1", 1);
        ::setenv("MTOOLSRC", "/dev/null", 1);
        ::setenv("PATH", "/usr/sbin:/usr/bin:/sbin:/bin", 1);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipe_fds[1]);
    char buffer[4096];
    ssize_t count = 0;
    // Reading comes before waitpid, since a child with more output than the pipe holds would block
    // and never exit. End of file arrives only because the parent has closed its own write end.
    while ((count = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0)
        result.output.append(buffer, static_cast<std::size_t>(count));
    ::close(pipe_fds[0]);
    int status = 0;
    if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    return result;
}

std::string mtools_image(const std::string& path, Partitioned partitioned)
{
    // 1M is 2048 sectors of 512 bytes, the partition start that make_image uses; the two must
    // change together.
    return partitioned == Partitioned::yes ? path + "@@1M" : path;
}

void make_image(const std::string& path, FatSize size, Partitioned partitioned)
{
    std::vector<std::string> words{"mkfs.fat"};
    std::string kilobytes;
    switch (size) {
    case FatSize::fat12: kilobytes = "1440"; break;
    case FatSize::fat16: words.insert(words.end(), {"-F", "16"}); kilobytes = "32768"; break;
    // One sector per cluster keeps the count above the 65525 clusters FAT32 needs: 40960 KB are
    // 81920 sectors, less the reserved ones and the FATs.
    case FatSize::fat32: words.insert(words.end(), {"-F", "32", "-s", "1"}); kilobytes = "40960"; break;
    }
    if (partitioned == Partitioned::no) {
        words.insert(words.end(), {"-C", path, kilobytes});
        const ToolResult made = run_tool(words);
        ASSERT_EQ(made.status, 0) << made.output;
        return;
    }
    // Leaves 1 MB before the volume: for the diskette size, (1440 + 1024) * 1024 = 2523136 bytes.
    // Writing only the last byte sets the file's length.
    const std::uint64_t bytes = (std::stoull(kilobytes) + 1024) * 1024;
    {
        std::ofstream out(path, std::ios::binary);
        out.seekp(static_cast<std::streamoff>(bytes - 1));
        out.put('\0');
    }
    const std::string type = size == FatSize::fat32 ? "c" : size == FatSize::fat16 ? "6" : "1";
    const std::string script = temporary_host_file("label: dos\nstart=2048, type=" + type + "\n");
    // A shell does the redirection, because run_tool gives its child an empty standard input.
    const ToolResult partitioned_result = run_tool({"sh", "-c", "sfdisk --no-reread --no-tell-kernel -q '" + path +
                                                                    "' < '" + script + "'"});
    ::unlink(script.c_str());
    ASSERT_EQ(partitioned_result.status, 0) << partitioned_result.output;
    // mkfs.fat takes the offset in sectors, and the explicit size keeps the volume to the
    // partition's length.
    words.insert(words.end(), {"--offset", "2048", path, kilobytes});
    const ToolResult made = run_tool(words);
    ASSERT_EQ(made.status, 0) << made.output;
}

void put_file(const std::string& image, std::string_view dos_path, std::string_view bytes)
{
    const std::string source = temporary_host_file(bytes);
    const ToolResult copied = run_tool({"mcopy", "-o", "-i", image, source, std::string(dos_path)});
    ::unlink(source.c_str());
    ASSERT_EQ(copied.status, 0) << copied.output;
}

std::string read_file(const std::string& image, std::string_view dos_path, bool& found)
{
    std::string pattern = temporary_pattern();
    const int fd = ::mkstemp(pattern.data());
    if (fd >= 0)
        ::close(fd);
    // The target already exists, made by mkstemp, so mcopy has to overwrite it without asking.
    const ToolResult copied = run_tool({"mcopy", "-n", "-o", "-i", image, std::string(dos_path), pattern});
    // Tells an empty file (found, no bytes) from one that could not be copied.
    found = copied.status == 0;
    std::ifstream in(pattern, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    ::unlink(pattern.c_str());
    return found ? bytes.str() : std::string();
}

std::string list_directory(const std::string& image, std::string_view dos_path)
{
    return run_tool({"mdir", "-i", image, std::string(dos_path)}).output;
}

std::string check_volume(const std::string& image, Lost lost, std::uint64_t offset)
{
    std::string target = image;
    std::string loop;
    if (offset != 0) {
        // fsck.fat reads a volume from its first byte: the partition is
        // copied out (test images are small).
        loop = temporary_host_file("");
        // skip_bytes makes dd take the offset as bytes; otherwise it would count blocks of 1 MB.
        const ToolResult copied = run_tool({"dd", "if=" + image, "of=" + loop, "bs=1M",
                                            "skip=" + std::to_string(offset), "iflag=skip_bytes", "status=none"});
        if (copied.status != 0)
            return copied.output;
        target = loop;
    }
    const ToolResult checked = run_tool({"fsck.fat", "-n", target});
    if (!loop.empty())
        ::unlink(loop.c_str());
    if (checked.status == 0)
        return {};
    // Each line of the output must match a known harmless one; a single unknown line makes the
    // whole report count as trouble.
    if (lost == Lost::allowed && checked.status == 1) {
        std::istringstream lines(checked.output);
        std::string line;
        bool only_lost = true;
        while (std::getline(lines, line)) {
            const bool harmless = line.empty() || line.starts_with("fsck.fat ") ||
                                  line.starts_with("FATs differ but appear to be intact") ||
                                  line.starts_with("  Using first FAT") || line.starts_with("Reclaimed ") ||
                                  // FAT32's count of free clusters, which a change marks unknown.
                                  line.starts_with("Free cluster summary uninitialized") ||
                                  line.starts_with("Leaving filesystem unchanged") ||
                                  line.find(" files, ") != std::string::npos;
            only_lost = only_lost && harmless;
        }
        if (only_lost)
            return {};
    }
    // Never empty here, as callers read an empty result as a clean volume.
    return checked.output.empty() ? "fsck.fat failed" : checked.output;
}

}  // namespace zuz::testing
