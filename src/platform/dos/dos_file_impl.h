// An open DOS file: a file of a drive's storage (none for the NUL device)
// with a read buffer and a write buffer of 64 KiB each. A binary read or
// write of that much or more goes straight between the caller's bytes and
// the storage, after what the buffers hold; text is translated a buffer's
// worth at a time.
//
// A file opened for writing is put in place when it is closed. Until then
// its bytes go to a file staged in the target's folder, which nothing can
// reach by a DOS name; the target keeps its old content all the while.
// Closing flushes and syncs the staged file, tells the journal, and commits
// it under the target's name in one step (drive_storage.h), and the folder
// is synced. Any failure before the file has the target's name discards it
// and leaves the target as it was. A file dropped without close is
// discarded the same way, and so is every unfinished one when the run is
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
    FolderRef folder;            // the target's folder
    std::string target_name;     // the name the file will have
    bool name_was_free = false;  // nothing had the target name when the file was opened
};

struct DosFile::Impl {
    // Without a storage and a file: the NUL device.
    Impl(Dos::State& state_, std::shared_ptr<DriveStorage> storage_, std::unique_ptr<DriveStorage::File> file_,
         int drive_, FileMode mode_, std::string path_)
        : state(state_), storage(std::move(storage_)), file(std::move(file_)), null(!file), drive(drive_),
          mode(mode_), path(std::move(path_))
    {
        if (writing() && !null_device())
            state.unfinished_writes.push_back(this);
    }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    ~Impl();

    bool writing() const { return mode == FileMode::write_text || mode == FileMode::write_binary; }
    bool text() const { return mode == FileMode::read_text || mode == FileMode::write_text; }
    bool null_device() const { return null; }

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
    // The file has the target's name: it is saved.
    DosError saved();
    // Closes the file and discards one not yet in place.
    void discard();

    Dos::State& state;
    std::shared_ptr<DriveStorage> storage;
    std::unique_ptr<DriveStorage::File> file;  // none once closed
    bool null;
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
