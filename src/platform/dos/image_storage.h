// A drive on a FAT volume in an image file (platform/image): the requests
// are the volume's own, and only the image file is reached through the
// host, by the volume's reads, writes and syncs of its sectors.
//
// A staged file is data in free clusters with its chain, and has no entry
// until its commit, which is one write of its entry (fat_volume.h gives the
// order of every write and sync). A staged file that is discarded gives its
// clusters back; one that a killed run left is lost clusters, which change
// no file, so the volume has no leftovers to remove.
//
// The drive's lock is the flock of the image file's descriptor, the one the
// volume reads it by. Drives on one volume of one image file share one
// storage, so that each sees what the other has taken; a write-protected
// drive (the file opened for reading only, its volume taking no writes)
// keeps a storage of its own, so that it never writes for a drive that
// may. A disk taken out
// closes the image file: a file still open on it fails from then on.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/dos/drive_storage.h"
#include "platform/host/host_fd.h"
#include "platform/image/fat_volume.h"
#include "platform/image/image_volume.h"

namespace zuz::platform {

class ImageStorage final : public DriveStorage {
public:
    // Opens partition `partition` of the image file (image_volume.h), a
    // container image's disk shared through `containers`; with
    // FinalLink::refuse an image that is a link is not opened; a
    // write-protected one is opened for reading only. `reason` says why an
    // image cannot be a drive.
    static int open(HostFileSystem& host, const std::string& image_file, int partition,
                    image::ContainerDisks* containers, HostFileSystem::FinalLink final_link,
                    bool write_protected, std::unique_ptr<DriveStorage>& storage, std::string& reason);
    ~ImageStorage() override;

    const HostStatus& identity() const override { return m_identity; }
    std::string shared_place() const override;
    int check_present() override { return 0; }
    void begin_request() override { m_volume->begin_request(); }
    int open_root(std::unique_ptr<Folder>& root) override;
    const Folder& held_root() const override;
    int try_lock() override;
    long lock_holder() override;
    std::optional<HostProcess> other_opener() override;
    void remove_leftovers() override {}
    void take_out() override;

    int list(const Folder& folder, std::vector<HostEntry>& entries) override;
    int entry_status(const Folder& folder, const std::string& name, HostStatus& status) override;
    int folder_status(const Folder& folder, HostStatus& status) override;
    int open_folder(const Folder& parent, const std::string& name, std::unique_ptr<Folder>& folder) override;
    int open_file(const Folder& folder, const std::string& name, bool for_writing,
                  std::unique_ptr<File>& file) override;
    int file_status(const File& file, HostStatus& status) override;
    ssize_t read(File& file, void* buffer, std::size_t size) override;
    off_t seek(File& file, off_t offset, int whence) override;
    int set_modified_time(File& file, const timespec& time) override;
    int close(std::unique_ptr<File> file) override;

    int stage(const Folder& folder, std::unique_ptr<File>& file) override;
    ssize_t write(File& file, const void* buffer, std::size_t size) override;
    int sync(File& file) override;
    int set_permissions(File& file, mode_t mode) override;
    int commit(std::unique_ptr<File>& file, const Folder& folder, const std::string& name,
               bool name_was_free) override;
    void discard(std::unique_ptr<File> file, const Folder& folder) override;

    int make_folder(const Folder& parent, const std::string& name) override;
    int remove_file(const Folder& folder, const std::string& name) override;
    int remove_folder(const Folder& parent, const std::string& name) override;
    int rename(const Folder& from, const std::string& from_name, const Folder& to,
               const std::string& to_name) override;
    int sync(const Folder& folder) override;

    class VolumeFolder;
    class VolumeFile;

private:
    explicit ImageStorage(HostFileSystem& host);

    HostFileSystem& m_host;
    HostFd m_image;  // the image file, which the volume reads and writes through
    HostStatus m_identity;
    std::uint64_t m_volume_offset = 0;
    bool m_write_protected = false;
    std::unique_ptr<image::FatVolume> m_volume;
    std::unique_ptr<VolumeFolder> m_root;
    // The disk was taken out: the image file is closed, and the volume
    // never reached again.
    bool m_out = false;
};

}  // namespace zuz::platform
