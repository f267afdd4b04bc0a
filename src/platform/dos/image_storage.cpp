/*
 * Serves a drive's requests from one FAT volume. open reads the image and builds a storage that
 * owns the volume, the image descriptor and a root folder; later calls unwrap the caller's Folder
 * or File and hand the state inside it to the volume. A new file is staged, written and then
 * committed under a name, and its wrapper's destructor tidies up if that never happens. Failures
 * come back as negative errno values.
 */
#include "platform/dos/image_storage.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/ascii.h"

namespace zuz::platform {

class ImageStorage::VolumeFolder final : public Folder {
public:
    explicit VolumeFolder(image::FatVolume::Directory directory_) : directory(directory_) {}
    image::FatVolume::Directory directory;
};

// Refers to the volume and the m_out flag of the storage that made it, so a file must be destroyed
// before that storage.
class ImageStorage::VolumeFile final : public File {
public:
    VolumeFile(image::FatVolume& volume_, const bool& out_) : volume(volume_), out(out_) {}
    // A staged file that never got its name gives its clusters back, while
    // its disk is in.
    ~VolumeFile() override
    {
        // Runs for opened and committed files as well as staged ones, so drop itself has to tell
        // whether there are clusters to free.
        if (!out)
            volume.drop(file);
    }
    image::FatVolume& volume;
    // A reference, not a copy, so that a take_out after the file was opened is seen here.
    const bool& out;
    image::FatVolume::File file;
};

namespace {

// The cast is unchecked, here and in file_of: callers may pass only folders and files that an
// ImageStorage handed out.
const image::FatVolume::Directory& directory_of(const DriveStorage::Folder& folder)
{
    return static_cast<const ImageStorage::VolumeFolder&>(folder).directory;
}

image::FatVolume::File& file_of(DriveStorage::File& file) { return static_cast<ImageStorage::VolumeFile&>(file).file; }

const image::FatVolume::File& file_of(const DriveStorage::File& file)
{
    return static_cast<const ImageStorage::VolumeFile&>(file).file;
}

// An entry's status as a host's would be: its read-only attribute is the
// owner's write permission.
HostStatus status_of(const image::FatVolume& volume, const image::FatVolume::Entry& entry)
{
    HostStatus status;
    status.device = volume.device();
    status.inode = entry.id;
    status.links = 1;
    status.modified = entry.modified;
    // A read-only file shows as 0444, others as 0644, and a directory as 0755 whatever its
    // read_only says.
    status.mode = entry.directory ? S_IFDIR | 0755 : S_IFREG | (entry.read_only ? 0444 : 0644);
    return status;
}

}  // namespace

ImageStorage::ImageStorage(HostFileSystem& host) : m_host(host) {}
// Defaulted here because VolumeFolder is complete only in this file. Members go in reverse order,
// so the volume is destroyed before the image descriptor it works through.
ImageStorage::~ImageStorage() = default;

int ImageStorage::open(HostFileSystem& host, const std::string& image_file, int partition,
                       image::ContainerDisks* containers, HostFileSystem::FinalLink final_link,
                       bool write_protected, std::unique_ptr<DriveStorage>& storage, std::string& reason)
{
    image::OpenedImage opened =
        image::open_image(host, image_file, partition, containers, final_link,
                          write_protected ? image::WriteAccess::read_only : image::WriteAccess::read_write);
    // Every failure to open gives the same -EIO; only the text in `reason` tells them apart.
    // `storage` is left as it was.
    if (!opened.error.empty()) {
        reason = opened.error;
        return -EIO;
    }
    // A plain new, since make_unique cannot reach the private constructor.
    std::unique_ptr<ImageStorage> made(new ImageStorage(host));
    made->m_image = HostFd(host, opened.image_fd);
    made->m_identity = opened.image_status;
    made->m_volume_offset = opened.volume_offset;
    made->m_write_protected = write_protected;
    made->m_volume = std::move(opened.volume);
    // Has to follow the move of the volume above, which it asks for the root.
    made->m_root = std::make_unique<VolumeFolder>(made->m_volume->root());
    storage = std::move(made);
    return 0;
}

std::string ImageStorage::shared_place() const
{
    // The colons keep the numbers apart: device 5, inode 77 and offset 1024 give "5:77:1024", and
    // a write-protected drive "5:77:1024:ro", so the two never compare equal.
    return std::to_string(m_identity.device) + ":" + std::to_string(m_identity.inode) + ":" +
           std::to_string(m_volume_offset) + (m_write_protected ? ":ro" : "");
}

int ImageStorage::open_root(std::unique_ptr<Folder>& root)
{
    // The caller owns this new folder, while held_root lends the storage's own.
    root = std::make_unique<VolumeFolder>(m_volume->root());
    return 0;
}

const DriveStorage::Folder& ImageStorage::held_root() const { return *m_root; }

int ImageStorage::try_lock() { return m_host.try_lock(m_image.get()); }
long ImageStorage::lock_holder() { return m_host.lock_holder(m_image.get()); }
std::optional<HostProcess> ImageStorage::other_opener() { return m_host.other_opener(m_image.get()); }

void ImageStorage::take_out()
{
    // The volume object is kept, because open files still hold references to it; the flag is what
    // keeps their destructors from calling it.
    m_out = true;
    m_image.reset();
}

int ImageStorage::list(const Folder& folder, std::vector<HostEntry>& entries)
{
    // Cleared first, so a failed listing leaves no old entries behind.
    entries.clear();
    std::vector<image::FatVolume::Entry> found;
    if (const int result = m_volume->list(directory_of(folder), found); result < 0)
        return result;
    for (image::FatVolume::Entry& entry : found)
        entries.push_back(HostEntry{std::move(entry.name), entry.directory ? HostEntryKind::directory : HostEntryKind::file});
    return 0;
}

int ImageStorage::entry_status(const Folder& folder, const std::string& name, HostStatus& status)
{
    image::FatVolume::Entry entry;
    if (const int result = m_volume->look_up(directory_of(folder), name, entry); result < 0)
        return result;
    status = status_of(*m_volume, entry);
    return 0;
}

int ImageStorage::folder_status(const Folder& folder, HostStatus& status)
{
    image::FatVolume::Entry entry;
    // The folder's own entry is not looked up: a bare one with the directory flag and first
    // cluster is enough, so the inode is that cluster number.
    entry.directory = true;
    entry.id = directory_of(folder).first_cluster;
    status = status_of(*m_volume, entry);
    return 0;
}

int ImageStorage::open_folder(const Folder& parent, const std::string& name, std::unique_ptr<Folder>& folder)
{
    image::FatVolume::Directory directory;
    if (const int result = m_volume->enter(directory_of(parent), name, directory); result < 0)
        return result;
    folder = std::make_unique<VolumeFolder>(directory);
    return 0;
}

int ImageStorage::open_file(const Folder& folder, const std::string& name, bool for_writing,
                            std::unique_ptr<File>& file)
{
    auto opened = std::make_unique<VolumeFile>(*m_volume, m_out);
    // The volume fills the file inside its wrapper, and `file` is set only once that has
    // succeeded.
    if (const int result = m_volume->open(directory_of(folder), name, for_writing, opened->file); result < 0)
        return result;
    file = std::move(opened);
    return 0;
}

int ImageStorage::file_status(const File& file, HostStatus& status)
{
    if (m_out)
        return -EBADF;
    const image::FatVolume::File& opened = file_of(file);
    status = status_of(*m_volume, m_volume->status(opened));
    // A staged file has no entry yet, so it counts no links, as an unnamed file on a host would.
    if (opened.staged())
        status.links = 0;
    return 0;
}

ssize_t ImageStorage::read(File& file, void* buffer, std::size_t size)
{
    if (m_out)
        return -EBADF;
    return m_volume->read(file_of(file), buffer, size);
}

off_t ImageStorage::seek(File& file, off_t offset, int whence)
{
    return m_out ? -EBADF : m_volume->seek(file_of(file), offset, whence);
}

int ImageStorage::set_modified_time(File& file, const timespec& time)
{
    return m_volume->set_modified_time(file_of(file), time);
}

// Taking the pointer by value is the whole close: the file is destroyed with the parameter. It has
// no descriptor of its own to close, so nothing can fail.
int ImageStorage::close(std::unique_ptr<File>) { return 0; }

// The folder is ignored, as a staged file belongs to none until commit names one.
int ImageStorage::stage(const Folder&, std::unique_ptr<File>& file)
{
    auto staged = std::make_unique<VolumeFile>(*m_volume, m_out);
    if (const int result = m_volume->stage(false, staged->file); result < 0)
        return result;
    file = std::move(staged);
    return 0;
}

ssize_t ImageStorage::write(File& file, const void* buffer, std::size_t size)
{
    if (m_out)
        return -EBADF;
    return m_volume->write(file_of(file), buffer, size);
}

int ImageStorage::sync(File&) { return m_out ? -EBADF : m_volume->flush(); }

int ImageStorage::set_permissions(File& file, mode_t mode)
{
    // Only the owner's write bit counts: 0444 & 0200 is 0 and makes the file read-only, while 0644
    // leaves it writable.
    return m_volume->set_read_only(file_of(file), (mode & 0200) == 0);
}

int ImageStorage::commit(std::unique_ptr<File>& file, const Folder& folder, const std::string& name,
                         bool name_was_free)
{
    // A volume's entries have upper-case short names, whatever letter case
    // the name came in.
    const std::string stored = ascii_upper(name);
    if (m_out)
        return -EBADF;
    image::FatVolume::File& staged = file_of(*file);
    // Starting from -EEXIST sends a name known to be taken straight to the second call, which may
    // replace it. A name thought free is first tried without replacing, and falls through to the
    // second call only if it turns out to be taken; any other error ends the commit.
    int result = -EEXIST;
    if (name_was_free)
        result = m_volume->commit(staged, directory_of(folder), stored, false);
    if (result == -EEXIST)
        result = m_volume->commit(staged, directory_of(folder), stored, true);
    // The caller's pointer is emptied only on success; after a failure it still owns the staged
    // file and can discard it.
    if (result == 0)
        file.reset();
    return result;
}

// Needs no body: the file passed in is destroyed with the parameter, and its destructor gives the
// clusters back.
void ImageStorage::discard(std::unique_ptr<File>, const Folder&) {}

int ImageStorage::make_folder(const Folder& parent, const std::string& name)
{
    return m_volume->make_directory(directory_of(parent), name);
}

int ImageStorage::remove_file(const Folder& folder, const std::string& name)
{
    // The last argument tells the two removals apart: false here for a file, true in
    // remove_folder.
    return m_volume->remove(directory_of(folder), name, false);
}

int ImageStorage::remove_folder(const Folder& parent, const std::string& name)
{
    return m_volume->remove(directory_of(parent), name, true);
}

int ImageStorage::rename(const Folder& from, const std::string& from_name, const Folder& to,
                         const std::string& to_name)
{
    return m_volume->rename(directory_of(from), from_name, directory_of(to), to_name);
}

// Flushes the whole volume, just as syncing a file does, so the folder is not needed.
int ImageStorage::sync(const Folder&) { return m_out ? -EBADF : m_volume->flush(); }

}  // namespace zuz::platform
