// Host folders for the fuzz targets that run the emulated DOS: one
// temporary folder per process, in memory (/dev/shm) where the host has it,
// so that the many small writes of a fuzzing run cost no disk. It is removed
// again when the sandbox goes.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace zuz::fuzz {

class Sandbox {
public:
    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    // `relative` uses '/' ("drive_c/CONFIG.SYS"); empty for the root.
    std::string path(std::string_view relative = {}) const;
    void write(std::string_view relative, std::string_view bytes) const;
    // The file's bytes; empty when it cannot be read.
    std::string read(std::string_view relative) const;
    void make_directory(std::string_view relative) const;
    // Removes everything inside the folder, which stays.
    void empty_folder(std::string_view relative) const;

    // Every entry below the folder, by relative path: a file's bytes,
    // "<dir>", "<link> TARGET" or "<other>". Links are not followed.
    std::map<std::string, std::string> snapshot(std::string_view relative = {}) const;

private:
    std::string m_root;
};

}  // namespace zuz::fuzz
