// An open DOS file: a host descriptor (none for the NUL device) with a read
// buffer and a write buffer of 64 KiB each. A binary read or write of that
// much or more goes straight between the caller's bytes and the host, after
// what the buffers hold; text is translated a buffer's worth at a time.
//
// A file opened for writing is put in place when it is closed. Until then
// its bytes go to a host file of the target's folder that has no name (or,
// where the host has no unnamed files, a hidden name that begins with a
// dot and so can never be reached, listed or matched as a DOS name); the
// target keeps its old content all the while. Closing flushes and syncs
// that file; an unnamed file for a name that is still free takes that name
// in one step, so that no crash can leave it under any other; otherwise the
// file gets a hidden name, is renamed over the target in one step, and the
// folder is synced. Any failure before the file has the target's name
// removes it and leaves the target as it was. A file dropped without close is
// removed the same way, and so is every unfinished one when the run is
// ended by a signal.
//
// Text mode as the C run-time of DOS has it: on reading, a carriage return
// just before a line feed is dropped and a byte 0x1A ends the file (nothing
// after it is ever read); on writing, every line feed goes out as carriage
// return and line feed. Binary mode passes every byte. A write error is kept
// and reported again by every later write and by close, so a caller that
// checks only close still learns of it. A read error is kept the same way:
// it ends the reading, and close reports it, so it is never taken for the
// end of the file.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos/dos.h"
#include "platform/dos/dos_state.h"

namespace zuz::platform {

// Where a file opened for writing is put when it is closed.
struct PendingReplacement {
    HostFd folder;               // the target's folder
    std::string temporary_name;  // the file's hidden name, once it has one
    std::string target_name;     // the host name the file will have
    bool name_was_free = false;  // nothing had the target name when the file was opened
};

struct DosFile::Impl {
    Impl(Dos::State& state_, int fd_, int drive_, FileMode mode_, std::string path_)
        : state(state_), fd(fd_), drive(drive_), mode(mode_), path(std::move(path_))
    {
        if (writing() && !null_device())
            state.unfinished_writes.push_back(this);
    }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    ~Impl();

    bool writing() const { return mode == FileMode::write_text || mode == FileMode::write_binary; }
    bool text() const { return mode == FileMode::read_text || mode == FileMode::write_text; }
    bool null_device() const { return fd < 0; }

    // Reading. The buffer holds stored bytes, but in text mode never those
    // from an end-of-file mark on. take moves bytes as the file's mode reads
    // them, as many as fit; read_host reads straight into `out`. Both count
    // 0 at the end and on an error (kept in read_error).
    std::size_t take(char* out, std::size_t size);
    std::size_t read_host(char* out, std::size_t size);
    bool fill();
    bool read_buffer_empty() const { return read_position == read_end; }
    // The next stored byte, not taken, or -1.
    int peek_stored_byte();

    // Writing: bytes gather in `pending` (line feeds already turned into
    // CR LF in text mode) and go to the host when a buffer's worth is there;
    // write_out writes straight from `bytes`. All return write_error.
    DosError put_text(std::string_view bytes);
    DosError put_binary(std::string_view bytes);
    DosError write_out(std::string_view bytes);
    DosError flush();
    DosError close();
    // Gives an unnamed file its hidden name, so that it can be renamed.
    DosError name_unnamed();
    // Gives an unnamed file the target's name where that is still free.
    // False, with no error, when something has taken the name since.
    bool link_to_free_name(DosError& error);
    // The file has the target's name: it is saved.
    DosError saved();
    // Closes the descriptor and removes a file not yet in place.
    void discard();

    Dos::State& state;
    int fd;
    int drive;
    FileMode mode;
    std::string path;
    PendingReplacement replacement;

    // Made on the first read, and left uninitialised: a file of a few bytes
    // costs no buffer's worth of work.
    std::unique_ptr<char[]> read_buffer;
    std::size_t read_position = 0;
    std::size_t read_end = 0;
    bool at_end = false;
    std::string pending;
    DosError write_error = DosError::none;
    DosError read_error = DosError::none;
    // The digest of the bytes stored so far, kept only while the DOS has a
    // change journal.
    std::optional<ContentHash> stored_digest;
    // The bytes stored, for a file whose journal entry keeps them.
    std::optional<std::string> stored_bytes;
};

}  // namespace zuz::platform
