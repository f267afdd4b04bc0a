// The host files the launcher opens itself, each refused with the reason
// in the words of the system ("No such file or directory").
//
// The files it reads before a run (the key script, an emulator's
// configuration) are read whole. Only a regular file (or /dev/null, an
// empty one), or standard input for "-", is read, and only up to a size that no real key script or
// configuration nears, so that a device (/dev/zero), a FIFO (which would
// wait for a writer), a folder or a huge file ends the launch with one line
// instead of a hang or an exhausted memory.
//
// The logs it writes may be anything that takes writes (a file, a pipe, a
// device), but a FIFO is opened only while some process reads it: the
// launcher never waits for a reader that may never come.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace zuz::frontend {

inline constexpr std::size_t input_file_limit_bytes = std::size_t{1} << 20;

struct InputFile {
    std::optional<std::string> text;  // the whole file; nothing when refused
    std::string reason;               // why not: "No such file or directory"
};

// `name`: a host path, or "-" for standard input.
InputFile read_input_file(const std::string& name, std::size_t limit_bytes = input_file_limit_bytes);

struct OutputFile {
    int fd = -1;         // open for writing, blocking writes; -1 when refused
    std::string reason;  // why not
};

// Opens `name` for writing, made or emptied; a FIFO only with a reader.
OutputFile open_output_file(const std::string& name);

// How a file name stands in a message: "(standard input)" for "-", any
// other name escaped as platform::shown_text escapes it, whole.
std::string input_file_label(const std::string& name);

}  // namespace zuz::frontend
