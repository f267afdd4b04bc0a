/*
 * Moves bytes between a caller and a drive's storage, through one buffer for reading and another
 * for writing. Reads pass from read_host through fill to take, which also translates text; writes
 * gather in the pending buffer and leave through write_out. Both directions share sticky error
 * fields, so the first failure stops further transfer and is still there when the file is closed.
 * A written file becomes visible only through a successful close, which must run its steps in
 * order; dropping the object earlier throws the staged file away.
 */
#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/dos/dos_file_impl.h"

namespace zuz::platform {

namespace {

// One buffer's worth: large enough that a big file costs few host calls.
constexpr std::size_t buffer_bytes = 64 * 1024;
constexpr char end_of_file_mark = 0x1A;

}  // namespace

// Makes at most one host read, so the count may be below size before the end is reached. The size
// must not be 0, because a count of 0 is taken as the end of the file; DosFile::read returns early
// for that reason.
std::size_t DosFile::Impl::read_host(char* out, std::size_t size)
{
    if (at_end || null_device() || read_error != DosError::none)
        return 0;
    // A file dropped by the run's end reads as a file that failed.
    const ssize_t count = file ? storage->read(*file, out, size) : -EBADF;
    if (count > 0)
        return static_cast<std::size_t>(count);
    if (count < 0)
        read_error = state.host_error(static_cast<int>(count), drive, DosError::read_fault);
    at_end = true;
    return 0;
}

// True when at least one unread byte is buffered. False covers the end and an error alike;
// read_error tells them apart.
bool DosFile::Impl::fill()
{
    // A refill overwrites the buffer from its start, so it waits until every buffered byte has
    // been taken.
    if (!read_buffer_empty())
        return true;
    if (!read_buffer)
        read_buffer = std::make_unique_for_overwrite<char[]>(buffer_bytes);
    read_position = 0;
    read_end = read_host(read_buffer.get(), buffer_bytes);
    if (text()) {
        const std::string_view block(read_buffer.get(), read_end);
        // The block is cut at the mark, so the code that takes bytes need not look for it. With
        // "ab", the mark and "c" in the buffer, read_end becomes 2, and at_end stops any further
        // host read.
        if (const std::size_t mark = block.find(end_of_file_mark); mark != std::string_view::npos) {
            read_end = mark;
            at_end = true;
        }
    }
    return !read_buffer_empty();
}

// This may refill the buffer, so a view into it must not be used afterwards.
int DosFile::Impl::peek_stored_byte()
{
    if (!fill())
        return -1;
    return static_cast<unsigned char>(read_buffer[read_position]);
}

// Loops until size bytes are delivered or fill finds no more. Reading 3 bytes of "a", CR, LF, "b"
// in text mode gives "a", LF, "b" and uses up four stored bytes.
std::size_t DosFile::Impl::take(char* out, std::size_t size)
{
    std::size_t count = 0;
    while (count < size && fill()) {
        const std::string_view block(read_buffer.get() + read_position,
                                     std::min(size - count, read_end - read_position));
        // Whole runs of bytes that need no translation are copied at once.
        const std::size_t run = text() ? std::min(block.find('\r'), block.size()) : block.size();
        std::copy_n(block.data(), run, out + count);
        count += run;
        read_position += run;
        if (run == block.size())
            continue;
        // A carriage return, dropped when a line feed follows it; that may
        // come only with the next host read.
        ++read_position;
        // The return was stepped over first, since fill reads on only when the buffer is empty. At
        // the end the peek gives -1, so a final return is kept; of CR CR LF the first return is
        // kept and the second dropped.
        if (peek_stored_byte() != '\n') {
            out[count++] = '\r';
            continue;
        }
        ++read_position;
        out[count++] = '\n';
    }
    return count;
}

// The storage may accept fewer bytes than offered, so the loop offers the rest again. A count of 0
// becomes an error, as otherwise the loop would not end.
DosError DosFile::Impl::write_out(std::string_view bytes)
{
    while (!bytes.empty() && write_error == DosError::none) {
        const ssize_t count = file ? storage->write(*file, bytes.data(), bytes.size()) : -EBADF;
        if (count < 0)
            write_error = state.host_error(static_cast<int>(count), drive, DosError::write_fault);
        else if (count == 0)
            write_error = DosError::disk_full;
        else {
            // Only the accepted part is added, so the digest follows what was stored even across
            // partial writes.
            if (stored_digest)
                stored_digest->add(bytes.substr(0, static_cast<std::size_t>(count)));
            if (stored_bytes)
                stored_bytes->append(bytes.substr(0, static_cast<std::size_t>(count)));
            bytes.remove_prefix(static_cast<std::size_t>(count));
        }
    }
    return write_error;
}

DosError DosFile::Impl::flush()
{
    write_out(pending);
    // Emptied after a failure too: write_error stays set, and close then discards the file instead
    // of committing it.
    pending.clear();
    return write_error;
}

DosError DosFile::Impl::put_binary(std::string_view bytes)
{
    // Pending stays below 65536 bytes. With 65000 pending and 536 new ones the sum is not below
    // the limit, so the old bytes are flushed first and the new ones are then buffered.
    if (pending.size() + bytes.size() < buffer_bytes) {
        pending.append(bytes);
        return DosError::none;
    }
    if (flush() != DosError::none)
        return write_error;
    // A buffer's worth or more gains nothing from a copy.
    if (bytes.size() >= buffer_bytes)
        return write_out(bytes);
    pending.append(bytes);
    return DosError::none;
}

DosError DosFile::Impl::put_text(std::string_view bytes)
{
    // A piece at a time, so that a large text is never held twice over.
    constexpr std::size_t piece_bytes = buffer_bytes / 2;
    while (!bytes.empty()) {
        const std::string_view piece = bytes.substr(0, piece_bytes);
        const std::size_t used = pending.size();
        // Room for the worst case, a piece made only of line feeds. "a", LF, "b" reserves 6 bytes
        // and uses 4; the resize after the loop cuts off the rest.
        pending.resize(used + 2 * piece.size());
        char* out = pending.data() + used;
        for (std::string_view rest = piece; !rest.empty();) {
            const std::size_t feed = rest.find('\n');
            if (feed == std::string_view::npos) {
                out = std::copy(rest.begin(), rest.end(), out);
                break;
            }
            out = std::copy(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(feed), out);
            *out++ = '\r';
            *out++ = '\n';
            rest.remove_prefix(feed + 1);
        }
        pending.resize(static_cast<std::size_t>(out - pending.data()));
        bytes.remove_prefix(piece.size());
        if (pending.size() >= buffer_bytes && flush() != DosError::none)
            return write_error;
    }
    return DosError::none;
}

DosError DosFile::Impl::close()
{
    if (null_device())
        return DosError::none;
    // A file being read has nothing to commit. A kept read error takes precedence over the result
    // of closing.
    if (!writing()) {
        const int closed = file ? storage->close(std::move(file)) : -EBADF;
        if (read_error != DosError::none)
            return read_error;
        return closed < 0 ? state.host_error(closed, drive, DosError::write_fault) : DosError::none;
    }

    // The data must be on the disk before its name replaces the old file,
    // or a crash could leave the name on a short file.
    DosError error = flush();
    if (error == DosError::none)
        if (const int synced = file ? storage->sync(*file) : -EBADF; synced < 0)
            error = state.host_error(synced, drive, DosError::write_fault);
    // The journal is told before the commit, while the old file still stands under the target name
    // and can be read. An empty name tells it that nothing is replaced.
    if (error == DosError::none)
        error = journal_file_write(
            state,
            {drive, replacement.folder, replacement.name_was_free ? std::string() : replacement.target_name, path},
            stored_digest ? std::optional(stored_digest->finish()) : std::nullopt, stored_bytes);
    if (error == DosError::none)
        if (const int committed =
                storage->commit(file, replacement.folder.get(), replacement.target_name, replacement.name_was_free);
            committed < 0)
            error = state.host_error(committed, drive, DosError::access_denied);
    // Each step above runs only if those before it succeeded, so the first error is the one
    // returned.
    if (error != DosError::none) {
        discard();
        return error;
    }
    return saved();
}

DosError DosFile::Impl::saved()
{
    // The new file has its name now: it is saved, whatever the folder's sync
    // says, which only makes the new name lasting sooner.
    storage->sync(replacement.folder.get());
    replacement.folder.reset();
    // The list holds plain pointers, so this one must leave it before the object is destroyed.
    std::erase(state.unfinished_writes, this);
    if (state.events)
        state.events->wrote_file(path);
    return DosError::none;
}

void DosFile::Impl::discard()
{
    std::erase(state.unfinished_writes, this);
    if (file) {
        if (writing())
            storage->discard(std::move(file), replacement.folder.get());
        else
            file.reset();
    }
    replacement.folder.reset();
}

// After a successful close the entry is already gone from the list, and erasing it again does
// nothing.
DosFile::Impl::~Impl() { discard(); }

DosFile::DosFile() = default;
DosFile::DosFile(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
DosFile::DosFile(DosFile&&) noexcept = default;

// A file dropped without close is discarded: a file being written never
// takes its target's place.
DosFile& DosFile::operator=(DosFile&& other) noexcept = default;
DosFile::~DosFile() = default;

int DosFile::read_byte()
{
    if (!m_impl || m_impl->writing())
        return -1;
    Impl& file = *m_impl;
    // Most bytes need no translation and are taken straight from the buffer.
    if (!file.read_buffer_empty())
        if (const char stored = file.read_buffer[file.read_position]; stored != '\r' || !file.text()) {
            ++file.read_position;
            // The cast keeps a stored 0xFF as 255, distinct from the -1 that means no byte.
            return static_cast<unsigned char>(stored);
        }
    char byte = 0;
    return file.take(&byte, 1) == 1 ? static_cast<unsigned char>(byte) : -1;
}

DosFile::ReadResult DosFile::read(char* buffer, std::size_t size)
{
    if (!m_impl)
        return {0, DosError::invalid_handle};
    Impl& file = *m_impl;
    if (file.writing())
        return {0, DosError::access_denied};
    if (size == 0)
        return {};
    // A large binary read goes straight to the caller's buffer once the
    // bytes buffered before it are taken.
    const std::size_t count = !file.text() && file.read_buffer_empty() && size >= buffer_bytes
                                  ? file.read_host(buffer, size)
                                  : file.take(buffer, size);
    // Bytes read before a failure are delivered without an error; the next call gets none and
    // reports it, since read_error is kept.
    if (count == 0 && file.read_error != DosError::none)
        return {0, file.read_error};
    return {count, DosError::none};
}

// Counts stored bytes: carriage returns and anything after an end-of-file mark are included, bytes
// still pending are not.
std::optional<std::size_t> DosFile::stored_size()
{
    if (!m_impl)
        return std::nullopt;
    Impl& file = *m_impl;
    if (file.null_device())
        return 0;
    if (!file.file)
        return std::nullopt;
    DriveStorage& storage = *file.storage;
    // The host position is usually ahead of what the caller has read, because of buffering, so it
    // is saved and put back exactly.
    const off_t position = storage.seek(*file.file, 0, SEEK_CUR);
    if (position < 0)
        return std::nullopt;
    const off_t size = storage.seek(*file.file, 0, SEEK_END);
    // If the position cannot be restored, later reads would continue at the wrong place, so the
    // failure is kept as a read error. The size is checked only afterwards, so a failed seek to
    // the end still restores the position.
    if (const off_t back = storage.seek(*file.file, position, SEEK_SET); back != position) {
        file.read_error = back < 0 ? file.state.host_error(static_cast<int>(back), file.drive, DosError::read_fault)
                                   : DosError::read_fault;
        return std::nullopt;
    }
    if (size < 0)
        return std::nullopt;
    return static_cast<std::size_t>(size);
}

DosError DosFile::write(std::string_view bytes)
{
    if (!m_impl)
        return DosError::invalid_handle;
    Impl& file = *m_impl;
    if (!file.writing())
        return DosError::access_denied;
    if (file.null_device())
        return DosError::none;
    if (file.write_error != DosError::none)
        return file.write_error;
    return file.text() ? file.put_text(bytes) : file.put_binary(bytes);
}

void DosFile::discard() { m_impl.reset(); }

// Compares device and inode, not paths, so two names of one host file match. The NUL device
// matches nothing, not even itself.
bool DosFile::same_file(const DosFile& other) const
{
    if (!m_impl || !other.m_impl || m_impl->null_device() || other.m_impl->null_device())
        return false;
    HostStatus mine;
    HostStatus theirs;
    if (!m_impl->file || !other.m_impl->file)
        return false;
    return m_impl->storage->file_status(*m_impl->file, mine) >= 0 &&
           other.m_impl->storage->file_status(*other.m_impl->file, theirs) >= 0 && mine.device == theirs.device &&
           mine.inode == theirs.inode;
}

DosError DosFile::close()
{
    if (!m_impl)
        return DosError::invalid_handle;
    // Taking the Impl out first makes a second close return invalid_handle, and destroys the Impl
    // on return whatever the result.
    std::unique_ptr<Impl> file = std::move(m_impl);
    return file->close();
}

}  // namespace zuz::platform
