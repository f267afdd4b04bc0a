/*
 * Reads and writes an open DOS file through a host descriptor, translating line ends and the end
 * mark in text mode. Reads draw on read_buffer, which fill refills; writes gather in pending until
 * flush hands them to the host. A file being written has no name or a hidden one until close has
 * flushed and synced it and gives it its target name; discard, which the destructor also runs,
 * drops it instead. A read or write error is kept in the Impl, so that close can still report it.
 */
#include <algorithm>
#include <cassert>
#include <cerrno>
#include <random>
#include <utility>

#include "platform/dos_file_impl.h"

namespace zuz::platform {

namespace {

// Both the size of one buffered read and the amount of pending data at which write flushes.
constexpr std::size_t buffer_bytes = 4096;
constexpr int end_of_file_mark = 0x1A;

constexpr std::string_view hidden_prefix = ".zuz-";
constexpr std::string_view hidden_letters = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t hidden_random_letters = 6;

}  // namespace

// Makes names such as ".zuz-a3k9xq". It does not check that the name is free: name_unnamed finds
// that out when the link fails, and asks for another.
std::string hidden_name(Dos::State& state)
{
    // The distribution includes both its bounds, hence size() - 1.
    std::uniform_int_distribution<std::size_t> pick(0, hidden_letters.size() - 1);
    std::string name(hidden_prefix);
    for (std::size_t i = 0; i < hidden_random_letters; ++i)
        name += hidden_letters[pick(state.temporary_names)];
    return name;
}

// Accepts just the shape that hidden_name makes: ".zuz-a3k9xq" passes, while ".zuz-A3k9xq" fails
// for its capital and ".zuz-a3k9x" for its length.
bool is_hidden_name(std::string_view name)
{
    return name.size() == hidden_prefix.size() + hidden_random_letters && name.starts_with(hidden_prefix) &&
           name.substr(hidden_prefix.size()).find_first_not_of(hidden_letters) == std::string_view::npos;
}

// Makes sure that at least one unread byte is buffered. False means the null device, the end of
// the file or a read error; read_error tells the last from the others.
bool DosFile::Impl::fill()
{
    if (read_position < read_buffer.size())
        return true;
    if (at_end || null_device() || read_error != DosError::none)
        return false;
    read_buffer.resize(buffer_bytes);
    read_position = 0;
    const ssize_t count = state.host.read(fd, read_buffer.data(), read_buffer.size());
    if (count <= 0) {
        // The buffer was resized before the read, so it must be emptied again, or its filler bytes
        // would pass for data.
        read_buffer.clear();
        if (count < 0)
            read_error = state.host_error(static_cast<int>(count), drive, DosError::read_fault);
        at_end = true;
        return false;
    }
    read_buffer.resize(static_cast<std::size_t>(count));
    return true;
}

int DosFile::Impl::peek_stored_byte()
{
    if (!fill())
        return -1;
    // The cast keeps byte 0xFF as 255; as a negative char it would look like the -1 for no byte.
    return static_cast<unsigned char>(read_buffer[read_position]);
}

int DosFile::Impl::next_stored_byte()
{
    const int byte = peek_stored_byte();
    if (byte >= 0)
        ++read_position;
    return byte;
}

DosError DosFile::Impl::flush()
{
    // A host write may take less than it was offered, so the part taken is cut from the front and
    // the rest offered again: of 5000 bytes with 4096 taken, 904 go into the next call. A count of
    // 0 becomes an error, or the loop would never end.
    while (!pending.empty() && write_error == DosError::none) {
        const ssize_t count = state.host.write(fd, pending.data(), pending.size());
        if (count < 0)
            write_error = state.host_error(static_cast<int>(count), drive, DosError::write_fault);
        else if (count == 0)
            write_error = DosError::disk_full;
        else
            pending.erase(0, static_cast<std::size_t>(count));
    }
    // After an error the unwritten rest is dropped, but write_error stays set, so later writes
    // fail at once and close discards the file.
    pending.clear();
    return write_error;
}

// Gives the unnamed file a hidden name, which close can then rename over the target. Only a name
// already taken leads to another try; any other failure ends the loop.
DosError DosFile::Impl::name_unnamed()
{
    constexpr int tries = 16;
    int linked = -EEXIST;
    for (int i = 0; i < tries && linked == -EEXIST; ++i) {
        replacement.temporary_name = hidden_name(state);
        linked = state.host.link(fd, replacement.folder.get(), replacement.temporary_name);
    }
    if (linked < 0) {
        // This name was never ours, so it must not stay for discard to unlink: it may belong to
        // another file.
        replacement.temporary_name.clear();
        return state.host_error(linked, drive, DosError::access_denied);
    }
    return DosError::none;
}

// Has three outcomes: true when the file has its target name and is closed; false with `error`
// untouched when the name has been taken meanwhile, so close goes on by way of a hidden name;
// false with `error` set when the link failed otherwise.
bool DosFile::Impl::link_to_free_name(DosError& error)
{
    const int linked = state.host.link(fd, replacement.folder.get(), replacement.target_name);
    if (linked == -EEXIST)
        return false;
    if (linked < 0) {
        error = state.host_error(linked, drive, DosError::access_denied);
        return false;
    }
    // The file is in place; its descriptor has nothing more to store.
    state.host.close(std::exchange(fd, -1));
    return true;
}

// A written file gets its name in one of two ways: a direct link if the target name was free, or a
// rename from a hidden name over the target. A failure on the way goes through discard, which
// removes the hidden name.
DosError DosFile::Impl::close()
{
    if (null_device())
        return DosError::none;
    if (!writing()) {
        const int closed = state.host.close(fd);
        // Forgotten even if the close failed, so that the destructor's discard does not close the
        // number a second time.
        fd = -1;
        // A read error met earlier comes before the result of the close.
        if (read_error != DosError::none)
            return read_error;
        return closed < 0 ? state.host_error(closed, drive, DosError::write_fault) : DosError::none;
    }

    // The data must be on the disk before its name replaces the old file,
    // or a crash could leave the name on a short file.
    DosError error = flush();
    if (error == DosError::none)
        if (const int synced = state.host.sync(fd); synced < 0)
            error = state.host_error(synced, drive, DosError::write_fault);
    // An empty temporary_name means that the file has no name at all yet, and a rename needs one
    // to start from. A file that already has a hidden name skips this step.
    if (error == DosError::none && replacement.temporary_name.empty()) {
        if (replacement.name_was_free && link_to_free_name(error))
            return saved();
        if (error == DosError::none)
            error = name_unnamed();
    }
    if (error != DosError::none) {
        discard();
        return error;
    }
    const int closed = state.host.close(fd);
    fd = -1;
    // A close can still report a failed write, so the old file is replaced only after it has
    // succeeded.
    if (closed < 0)
        error = state.host_error(closed, drive, DosError::write_fault);
    if (error == DosError::none) {
        PendingReplacement& r = replacement;
        if (const int renamed = state.host.rename(r.folder.get(), r.temporary_name, r.folder.get(), r.target_name,
                                                  HostFileSystem::Replace::yes);
            renamed < 0)
            error = state.host_error(renamed, drive, DosError::access_denied);
    }
    if (error != DosError::none) {
        discard();
        return error;
    }
    // The rename used up the hidden name; left here, it would make the destructor's discard try to
    // unlink it through a folder that saved has already let go.
    replacement.temporary_name.clear();
    return saved();
}

DosError DosFile::Impl::saved()
{
    // The new file has its name now: it is saved, whatever the folder's sync
    // says, which only makes the new name lasting sooner.
    state.host.sync(replacement.folder.get());
    replacement.folder.reset();
    // The list holds this object's address, so the entry has to go before the object does.
    std::erase(state.unfinished_writes, this);
    if (state.events)
        state.events->wrote_file(path);
    return DosError::none;
}

// Can run again after close or an earlier discard: the descriptor is then -1 and the name empty,
// so nothing is closed or unlinked twice. The folder goes last because the unlink needs it.
void DosFile::Impl::discard()
{
    std::erase(state.unfinished_writes, this);
    if (fd >= 0) {
        state.host.close(fd);
        fd = -1;
    }
    if (!replacement.temporary_name.empty()) {
        state.host.unlink(replacement.folder.get(), replacement.temporary_name, 0);
        replacement.temporary_name.clear();
    }
    replacement.folder.reset();
}

DosFile::Impl::~Impl()
{
    // A crash simulated by a test's file system cannot leave a destructor;
    // the disk is dead after it anyway.
    try {
        discard();
    } catch (...) {
    }
}

DosFile::DosFile() = default;
DosFile::DosFile(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
DosFile::DosFile(DosFile&&) noexcept = default;

// A file dropped without close is discarded: a file being written never
// takes its target's place.
DosFile& DosFile::operator=(DosFile&& other) noexcept = default;
DosFile::~DosFile() = default;

// Stores at most size - 1 bytes and a closing zero, and keeps the '\n'. With size 4, the line
// "abcd\n" comes as "abc" and then "d\n". False means that no byte was stored.
bool DosFile::read_line(char* buffer, std::size_t size)
{
    if (size == 0)
        return false;
    std::size_t count = 0;
    while (count + 1 < size) {
        const int byte = read_byte();
        if (byte < 0)
            break;
        buffer[count++] = static_cast<char>(byte);
        if (byte == '\n')
            break;
    }
    buffer[count] = '\0';
    return count > 0;
}

int DosFile::read_byte()
{
    if (!m_impl || m_impl->writing())
        return -1;
    Impl& file = *m_impl;
    const int byte = file.next_stored_byte();
    if (!file.text() || byte < 0)
        return byte;
    // In text mode the mark ends the file even if bytes follow it. Dropping the buffer and setting
    // at_end keeps later reads from going past it until a seek.
    if (byte == end_of_file_mark) {
        file.read_buffer.clear();
        file.read_position = 0;
        file.at_end = true;
        return -1;
    }
    // "\r\n" becomes "\n", while a lone '\r' is returned as it is. The peek refills the buffer if
    // needed, so a pair split between two host reads is still joined.
    if (byte == '\r' && file.peek_stored_byte() == '\n')
        return file.next_stored_byte();
    return byte;
}

DosFile::ReadResult DosFile::read(char* buffer, std::size_t size)
{
    if (!m_impl)
        return {0, DosError::invalid_handle};
    Impl& file = *m_impl;
    assert(file.mode == FileMode::read_binary);
    if (file.null_device() || size == 0)
        return {};
    // Bytes that read_byte buffered come first.
    if (file.read_position < file.read_buffer.size()) {
        // Hands out only what is buffered, so a short count does not mean the end: with 10 bytes
        // left and 100 asked for, 10 are returned and the next call goes to the host.
        const std::size_t count = std::min(size, file.read_buffer.size() - file.read_position);
        std::copy_n(file.read_buffer.data() + file.read_position, count, buffer);
        file.read_position += count;
        return {count, DosError::none};
    }
    if (file.read_error != DosError::none)
        return {0, file.read_error};
    if (file.at_end)
        return {};
    const ssize_t count = file.state.host.read(file.fd, buffer, size);
    if (count <= 0)
        file.at_end = true;
    if (count < 0) {
        // Kept like the errors of the buffered reads, so close reports it too.
        file.read_error = file.state.host_error(static_cast<int>(count), file.drive, DosError::read_fault);
        return {0, file.read_error};
    }
    return {static_cast<std::size_t>(count), DosError::none};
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
    // In text mode each '\n' is stored as "\r\n", so the 3 bytes of "a\nb" become 4.
    if (file.text()) {
        for (char c : bytes) {
            if (c == '\n')
                file.pending += '\r';
            file.pending += c;
        }
    } else {
        file.pending.append(bytes);
    }
    // Smaller amounts stay in pending, so their write error shows only in a later write, seek,
    // sync or close.
    if (file.pending.size() >= buffer_bytes)
        return file.flush();
    return DosError::none;
}

DosError DosFile::seek(long offset_bytes)
{
    if (!m_impl)
        return DosError::invalid_handle;
    Impl& file = *m_impl;
    if (offset_bytes < 0)
        return DosError::general_failure;
    if (file.null_device())
        return DosError::none;
    // Pending bytes belong at the old position and must be written before it moves.
    if (file.writing())
        if (const DosError error = file.flush(); error != DosError::none)
            return error;
    // Buffered bytes come from the old position. The offset counts stored bytes, so in a text file
    // each '\r' counts as well.
    file.read_buffer.clear();
    file.read_position = 0;
    file.at_end = false;
    if (const off_t position = file.state.host.seek(file.fd, offset_bytes, SEEK_SET); position < 0)
        return file.state.host_error(static_cast<int>(position), file.drive, DosError::general_failure);
    return DosError::none;
}

DosError DosFile::rewind() { return seek(0); }

// Brings the data to the disk but gives no name: a file being written still takes its target's
// place only in close.
DosError DosFile::sync()
{
    if (!m_impl)
        return DosError::invalid_handle;
    Impl& file = *m_impl;
    if (file.null_device())
        return DosError::none;
    if (file.writing())
        if (const DosError error = file.flush(); error != DosError::none)
            return error;
    if (const int result = file.state.host.sync(file.fd); result < 0)
        return file.state.host_error(result, file.drive, DosError::write_fault);
    return DosError::none;
}

// Destroying the Impl does the work: its destructor closes the descriptor and removes a hidden
// name.
void DosFile::discard() { m_impl.reset(); }

// Compares device and inode, since an inode number is unique only within its device. The null
// device, or a failed status call, counts as not the same.
bool DosFile::same_file(const DosFile& other) const
{
    if (!m_impl || !other.m_impl || m_impl->null_device() || other.m_impl->null_device())
        return false;
    HostStatus mine;
    HostStatus theirs;
    return m_impl->state.host.file_status(m_impl->fd, mine) >= 0 &&
           other.m_impl->state.host.file_status(other.m_impl->fd, theirs) >= 0 && mine.device == theirs.device &&
           mine.inode == theirs.inode;
}

DosError DosFile::close()
{
    if (!m_impl)
        return DosError::invalid_handle;
    // Moved out first, so this object is empty whatever the result, and a second close gets
    // invalid_handle.
    std::unique_ptr<Impl> file = std::move(m_impl);
    return file->close();
}

}  // namespace zuz::platform
