/*
 * Passes each call to the file system that owns its descriptor. Numbers from first_volume_fd up
 * are split into blocks of fd_span, one for each slot of m_volumes, and lower ones belong to the
 * real host. To mount a volume, ask next_fd_base, build the volume on that base and add it before
 * asking again, since both go by the count of slots.
 */
#include "platform/dos/routing_file_system.h"

#include <cerrno>
#include <climits>

namespace zuz::platform {

int RoutingFileSystem::next_fd_base() const
{
    // Rounded down, so that the last block still fits in an int.
    constexpr std::size_t most_volumes = (INT_MAX - first_volume_fd) / image::FatVolume::fd_span;
    if (m_volumes.size() >= most_volumes)
        return -1;
    // Emptied slots count too: with two slots, one of them removed, the base is 16777216 + 2 *
    // fd_span.
    return first_volume_fd + static_cast<int>(m_volumes.size()) * image::FatVolume::fd_span;
}

image::FatVolume& RoutingFileSystem::add(std::unique_ptr<image::FatVolume> volume)
{
    m_volumes.push_back(std::move(volume));
    // The reference outlasts growth of the vector, which moves only the pointers; it ends with
    // remove.
    return *m_volumes.back();
}

void RoutingFileSystem::remove(const image::FatVolume* volume)
{
    for (auto& slot : m_volumes)
        if (slot.get() == volume)
            slot.reset();
}

HostFileSystem& RoutingFileSystem::route(int fd)
{
    if (fd >= first_volume_fd) {
        // For example, first_volume_fd + fd_span + 3 gives slot 1, the second volume.
        const auto slot = static_cast<std::size_t>((fd - first_volume_fd) / image::FatVolume::fd_span);
        if (slot < m_volumes.size() && m_volumes[slot])
            return *m_volumes[slot];
    }
    // Also reached by a number whose slot is empty or was never filled; the host has no such
    // descriptor open.
    return m_host;
}

HostFileSystem* RoutingFileSystem::route_pair(int fd, int other_fd)
{
    HostFileSystem& one = route(fd);
    // Compares addresses: two descriptors of one volume match, while a volume and the host, or two
    // volumes, give null.
    return &one == &route(other_fd) ? &one : nullptr;
}

int RoutingFileSystem::open_folder(const std::string& host_folder, FinalLink final_link)
{
    // Takes a path and no descriptor, so there is nothing to route by: it goes to the real host.
    return m_host.open_folder(host_folder, final_link);
}

int RoutingFileSystem::entry_status(int directory_fd, const std::string& name, HostStatus& status)
{
    return route(directory_fd).entry_status(directory_fd, name, status);
}

int RoutingFileSystem::reopen(int directory_fd) { return route(directory_fd).reopen(directory_fd); }

int RoutingFileSystem::open_at(int directory_fd, const std::string& name, int flags, mode_t mode)
{
    return route(directory_fd).open_at(directory_fd, name, flags, mode);
}

int RoutingFileSystem::open_unnamed(int directory_fd, mode_t mode)
{
    return route(directory_fd).open_unnamed(directory_fd, mode);
}

int RoutingFileSystem::list(int directory_fd, std::vector<HostEntry>& entries)
{
    return route(directory_fd).list(directory_fd, entries);
}

int RoutingFileSystem::make_directory(int directory_fd, const std::string& name)
{
    return route(directory_fd).make_directory(directory_fd, name);
}

int RoutingFileSystem::unlink(int directory_fd, const std::string& name, int flags)
{
    return route(directory_fd).unlink(directory_fd, name, flags);
}

int RoutingFileSystem::rename(int from_directory_fd, const std::string& from_name, int to_directory_fd,
                              const std::string& to_name, Replace replace)
{
    HostFileSystem* host = route_pair(from_directory_fd, to_directory_fd);
    // -EXDEV is what a host answers for a rename between two mounted file systems, so callers meet
    // a familiar error.
    return host ? host->rename(from_directory_fd, from_name, to_directory_fd, to_name, replace) : -EXDEV;
}

int RoutingFileSystem::link(int fd, int to_directory_fd, const std::string& to_name)
{
    HostFileSystem* host = route_pair(fd, to_directory_fd);
    return host ? host->link(fd, to_directory_fd, to_name) : -EXDEV;
}

ssize_t RoutingFileSystem::read(int fd, void* buffer, std::size_t size) { return route(fd).read(fd, buffer, size); }

ssize_t RoutingFileSystem::write(int fd, const void* buffer, std::size_t size)
{
    return route(fd).write(fd, buffer, size);
}

off_t RoutingFileSystem::seek(int fd, off_t offset, int whence) { return route(fd).seek(fd, offset, whence); }
int RoutingFileSystem::sync(int fd) { return route(fd).sync(fd); }
int RoutingFileSystem::file_status(int fd, HostStatus& status) { return route(fd).file_status(fd, status); }
int RoutingFileSystem::change_mode(int fd, mode_t mode) { return route(fd).change_mode(fd, mode); }

int RoutingFileSystem::set_modified_time(int fd, const timespec& time)
{
    return route(fd).set_modified_time(fd, time);
}
int RoutingFileSystem::try_lock(int fd) { return route(fd).try_lock(fd); }
long RoutingFileSystem::lock_holder(int fd) { return route(fd).lock_holder(fd); }
std::optional<HostProcess> RoutingFileSystem::other_opener(int fd) { return route(fd).other_opener(fd); }
int RoutingFileSystem::close(int fd) { return route(fd).close(fd); }

}  // namespace zuz::platform
