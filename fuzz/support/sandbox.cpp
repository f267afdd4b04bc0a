/*
 * Gives the process a host folder of its own and plain file operations inside it. The constructor
 * makes the folder and keeps its absolute path, the one piece of state, which the other methods
 * extend through path(); the destructor removes the whole tree. Making folders and writing files
 * end the run through check when they fail, while reading, emptying and listing treat a missing
 * file or folder as empty.
 */
#include "support/sandbox.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "support/check.h"

namespace zuz::fuzz {

namespace fs = std::filesystem;

namespace {

std::string temporary_base()
{
    std::error_code error;
    if (fs::is_directory("/dev/shm", error) && ::access("/dev/shm", W_OK) == 0)
        return "/dev/shm";
    // A relative or empty TMPDIR is passed over for /tmp, so the root stays valid if the current
    // directory changes.
    const char* tmpdir = std::getenv("TMPDIR");
    return tmpdir && tmpdir[0] == '/' ? tmpdir : "/tmp";
}

}  // namespace

Sandbox::Sandbox()
{
    std::string pattern = temporary_base() + "/zuz-fuzz-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    // mkdtemp needs a zero-terminated buffer it can write to, because it replaces the six X
    // characters in place.
    buffer.push_back('\0');
    check(::mkdtemp(buffer.data()) != nullptr, "the sandbox folder can be made");
    m_root = buffer.data();
}

Sandbox::~Sandbox()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code error;
    fs::remove_all(m_root, error);
}

std::string Sandbox::path(std::string_view relative) const
{
    return relative.empty() ? m_root : m_root + "/" + std::string(relative);
}

void Sandbox::write(std::string_view relative, std::string_view bytes) const
{
    // The parent folder must exist already. A failed open leaves the stream in a failed state, so
    // the check below covers it too.
    std::ofstream out(path(relative), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    check(static_cast<bool>(out), "a sandbox file can be written", relative);
}

std::string Sandbox::read(std::string_view relative) const
{
    std::ifstream in(path(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Sandbox::make_directory(std::string_view relative) const
{
    std::error_code error;
    fs::create_directories(path(relative), error);
    check(!error, "a sandbox folder can be made", relative);
}

void Sandbox::empty_folder(std::string_view relative) const
{
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(path(relative), error))
        fs::remove_all(entry.path(), error);
}

std::map<std::string, std::string> Sandbox::snapshot(std::string_view relative) const
{
    std::map<std::string, std::string> entries;
    const fs::path base = path(relative);
    std::error_code error;
    // A folder that cannot be opened gives the end iterator, hence an empty map.
    for (auto it = fs::recursive_directory_iterator(base, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        // Keys are relative to the listed folder but read() starts from the root, so the folder
        // goes back in front: "CONFIG.SYS" under "drive_c" is read as "drive_c/CONFIG.SYS".
        const fs::path name = fs::relative(it->path(), base, error);
        const fs::file_status status = it->symlink_status(error);
        if (fs::is_symlink(status))
            entries[name] = "<link> " + fs::read_symlink(it->path(), error).string();
        else if (fs::is_directory(status))
            entries[name] = "<dir>";
        else if (fs::is_regular_file(status))
            entries[name] = read((relative.empty() ? "" : std::string(relative) + "/") + name.string());
        else
            entries[name] = "<other>";
    }
    return entries;
}

}  // namespace zuz::fuzz
