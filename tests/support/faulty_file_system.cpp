/*
 * Stands between a drive and the wrapped file system and decides, call by call, whether a call
 * goes through or fails. Each override first asks check(), which counts the call and walks the
 * armed rules, and then either returns a negative errno value or forwards its arguments unchanged.
 * Two calls differ: write() can pass on half of its bytes, and close() forwards before it asks.
 * Once a crash has struck, the crashed flag outranks the rules for the rest of the object's life.
 */
#include "support/faulty_file_system.h"

#include <cerrno>
#include <numeric>

namespace zuz::testing {

namespace {

// Errors go back as negative errno values in the call's own result. A short write has no error of
// its own: where a rule without a kind lets it strike something other than a write, the call
// reports EIO.
int error_of(HostFault fault)
{
    switch (fault) {
    case HostFault::disk_full: return -ENOSPC;
    case HostFault::write_protected: return -EROFS;
    case HostFault::access_denied: return -EACCES;
    case HostFault::short_write:
    case HostFault::io_error:
    case HostFault::crash: break;
    }
    return -EIO;
}

}  // namespace

void FaultyFileSystem::fail(std::optional<HostCall> call, int nth, HostFault fault, FaultRepeat repeat)
{
    // A count below 1 is raised to 1 because check() decrements before it compares with 0: a rule
    // starting at 0 would go to -1 and never strike.
    m_rules.push_back(Rule{call, nth < 1 ? 1 : nth, fault, repeat});
}

// Closes made after a crash are missing from the sum, since close() then returns before it reaches
// check().
int FaultyFileSystem::total_calls() const { return std::accumulate(m_calls.begin(), m_calls.end(), 0); }

std::optional<HostFault> FaultyFileSystem::check(HostCall call)
{
    // Counted before any decision, so calls that fail, also those on a crashed disk, are in the
    // totals.
    ++m_calls[static_cast<std::size_t>(call)];
    // After a crash the rules are no longer consulted: their counts stand still and the crash
    // action cannot run a second time.
    if (m_crashed)
        return HostFault::io_error;
    std::optional<HostFault> result;
    // The walk goes on after a fault is found, because every other rule must still count this
    // call. With rules for the first and the third write, the first write fails by one rule and
    // takes the other from 3 to 2. Where several strike at once, the one armed first gives the
    // fault.
    for (Rule& rule : m_rules) {
        if (rule.call && *rule.call != call)
            continue;
        // A rule that has struck is no longer counted down; it either repeats its fault on each
        // matching call or stays spent.
        if (rule.hit) {
            if (rule.repeat == FaultRepeat::from_then_on && !result)
                result = rule.fault;
            continue;
        }
        // With nth 3 the count goes 2, 1, 0 over three matching calls, and the third is struck.
        if (--rule.remaining == 0) {
            rule.hit = true;
            if (!result)
                result = rule.fault;
        }
    }
    // The crash is recorded before the action runs, so calls that the action itself makes through
    // this object already meet the dead disk. The caller sees an ordinary input/output error.
    if (result == HostFault::crash) {
        m_crashed = true;
        m_crash_call = call;
        if (m_on_crash)
            m_on_crash();
        return HostFault::io_error;
    }
    return result;
}

int FaultyFileSystem::open_folder(const std::string& host_folder, FinalLink final_link)
{
    if (const auto fault = check(HostCall::open_folder))
        return error_of(*fault);
    return m_inner.open_folder(host_folder, final_link);
}

int FaultyFileSystem::entry_status(int directory_fd, const std::string& name, HostStatus& status)
{
    if (const auto fault = check(HostCall::entry_status))
        return error_of(*fault);
    return m_inner.entry_status(directory_fd, name, status);
}

int FaultyFileSystem::reopen(int directory_fd)
{
    if (const auto fault = check(HostCall::reopen))
        return error_of(*fault);
    return m_inner.reopen(directory_fd);
}

int FaultyFileSystem::open_at(int directory_fd, const std::string& name, int flags, mode_t mode)
{
    if (const auto fault = check(HostCall::open_at))
        return error_of(*fault);
    // Placed after the check: an open that meets a fault has returned by now, so the action runs
    // only for opens that go on to the host.
    if (m_before_open)
        m_before_open(directory_fd, name);
    return m_inner.open_at(directory_fd, name, flags, mode);
}

int FaultyFileSystem::open_unnamed(int directory_fd, mode_t mode)
{
    if (const auto fault = check(HostCall::open_unnamed))
        return error_of(*fault);
    // The refusal comes after the check, so the attempt is counted and can be a fault point also
    // on a host without unnamed files.
    if (!m_unnamed_files)
        return -EOPNOTSUPP;
    return m_inner.open_unnamed(directory_fd, mode);
}

int FaultyFileSystem::list(int directory_fd, std::vector<HostEntry>& entries)
{
    if (const auto fault = check(HostCall::list))
        return error_of(*fault);
    return m_inner.list(directory_fd, entries);
}

int FaultyFileSystem::make_directory(int directory_fd, const std::string& name)
{
    if (const auto fault = check(HostCall::make_directory))
        return error_of(*fault);
    return m_inner.make_directory(directory_fd, name);
}

int FaultyFileSystem::unlink(int directory_fd, const std::string& name, int flags)
{
    if (const auto fault = check(HostCall::unlink))
        return error_of(*fault);
    return m_inner.unlink(directory_fd, name, flags);
}

int FaultyFileSystem::rename(int from_directory_fd, const std::string& from_name, int to_directory_fd,
                             const std::string& to_name, Replace replace)
{
    if (const auto fault = check(HostCall::rename))
        return error_of(*fault);
    return m_inner.rename(from_directory_fd, from_name, to_directory_fd, to_name, replace);
}

int FaultyFileSystem::link(int fd, int to_directory_fd, const std::string& to_name)
{
    if (const auto fault = check(HostCall::link))
        return error_of(*fault);
    return m_inner.link(fd, to_directory_fd, to_name);
}

ssize_t FaultyFileSystem::read(int fd, void* buffer, std::size_t size)
{
    if (const auto fault = check(HostCall::read))
        return error_of(*fault);
    return m_inner.read(fd, buffer, size);
}

ssize_t FaultyFileSystem::write(int fd, const void* buffer, std::size_t size)
{
    if (const auto fault = check(HostCall::write)) {
        if (*fault != HostFault::short_write || m_crashed)
            return error_of(*fault);
        // One byte halves to 0, so nothing is passed on and the caller is told that 0 bytes were
        // written.
        if (size / 2 == 0)
            return 0;
        // The result is the count really written: of 7 bytes 3 are passed on, and the caller has
        // to write the other 4 itself.
        return m_inner.write(fd, buffer, size / 2);
    }
    return m_inner.write(fd, buffer, size);
}

off_t FaultyFileSystem::seek(int fd, off_t offset, int whence)
{
    if (const auto fault = check(HostCall::seek))
        return error_of(*fault);
    return m_inner.seek(fd, offset, whence);
}

int FaultyFileSystem::sync(int fd)
{
    if (const auto fault = check(HostCall::sync))
        return error_of(*fault);
    return m_inner.sync(fd);
}

int FaultyFileSystem::file_status(int fd, HostStatus& status)
{
    if (const auto fault = check(HostCall::file_status))
        return error_of(*fault);
    return m_inner.file_status(fd, status);
}

int FaultyFileSystem::change_mode(int fd, mode_t mode)
{
    if (const auto fault = check(HostCall::change_mode))
        return error_of(*fault);
    return m_inner.change_mode(fd, mode);
}

int FaultyFileSystem::try_lock(int fd)
{
    if (const auto fault = check(HostCall::try_lock))
        return error_of(*fault);
    return m_inner.try_lock(fd);
}

int FaultyFileSystem::close(int fd)
{
    // The descriptor is released whatever happens, as the kernel does, so
    // tests never run out of them; closing changes nothing on the disk.
    const int result = m_inner.close(fd);
    // On a crashed disk a close still gives its real result and is not counted.
    if (m_crashed)
        return result;
    // A fault here only changes the result. The descriptor is already gone, so the caller must not
    // close it again.
    if (const auto fault = check(HostCall::close))
        return error_of(*fault);
    return result;
}

}  // namespace zuz::testing
