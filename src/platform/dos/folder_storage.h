// A drive that is a host folder: its requests are the host's own calls on
// the folder's descriptors (the *at() family), from the folder's own
// descriptor held since the storage was opened, so that a folder swapped
// for a link later is never followed.
//
// A staged file is an unnamed file of its folder (O_TMPFILE) where the host
// has them, else a file under a hidden name (".zuz-install-" plus a run id,
// a number and ".part", a name no user gives, created exclusively). Its
// commit to a free name is one link of the unnamed file; otherwise the file
// gets a hidden name (an unnamed one by a link) and is renamed over the
// target in one step. A killed run can leave a hidden file behind: on a
// host without unnamed files for the whole write, otherwise for the moment
// between naming the finished file and renaming it. remove_leftovers
// removes such files: only this program's hidden names, only in folders
// that a DOS path can reach, and only when no one holds the file's lock,
// which a run still writing it does (a run on a folder above this drive's,
// say).
//
// The drive's lock is the flock of the folder's own descriptor, so it
// leaves no file and ends with the process. A program that has a folder's
// files open holds no sectors of a disk: other_opener sees no one.
//
// A write-protected folder is a disk that takes no writes, whatever the
// host allows: every request that would change it (a file opened to be
// replaced, staged, committed, removed or renamed, a folder made or
// removed, a time stamp or permissions set) answers -EROFS before any
// host call, and no leftovers are removed from it.
#pragma once

#include <memory>
#include <random>
#include <string>
#include <string_view>

#include "platform/dos/drive_storage.h"
#include "platform/host/host_fd.h"

namespace zuz::platform {

// The hidden names of staged files: ".zuz-install-RUNID123-7.part". They
// begin with a dot, so no DOS name can ever name or match them, and carry
// this program's name, so that no user's file is ever taken for one.
// Every name is created exclusively, so a guessed one costs only another
// try.
class HiddenNames {
public:
    HiddenNames();
    // This run's next name.
    std::string next();

private:
    std::minstd_rand m_random{std::random_device{}()};
    std::string m_run_id;  // this run's part of every name
    unsigned long m_named = 0;
};
bool is_hidden_name(std::string_view name);

class FolderStorage final : public DriveStorage {
public:
    // Opens the folder at `host_folder`; with FinalLink::refuse a folder
    // that is a link is not opened (-ELOOP).
    static int open(HostFileSystem& host, HiddenNames& hidden_names, const std::string& host_folder,
                    HostFileSystem::FinalLink final_link, bool write_protected,
                    std::unique_ptr<DriveStorage>& storage);
    ~FolderStorage() override;

    const HostStatus& identity() const override { return m_identity; }
    int check_present() override;
    void begin_request() override {}
    int open_root(std::unique_ptr<Folder>& root) override;
    const Folder& held_root() const override;
    int try_lock() override;
    long lock_holder() override;
    std::optional<HostProcess> other_opener() override { return std::nullopt; }
    void remove_leftovers() override;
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
    int link_into_host(File& file, int host_folder_fd, const std::string& name) override;

    int stage(const Folder& folder, std::unique_ptr<File>& file) override;
    ssize_t write(File& file, const void* buffer, std::size_t size) override;
    int sync(File& file) override;
    int set_permissions(File& file, mode_t mode) override;
    int commit(std::unique_ptr<File>& file, const Folder& folder, const std::string& name,
               bool name_was_free) override;
    int commit_host_file(int host_fd, std::optional<mode_t> mode, const Folder& folder, const std::string& name,
                         bool name_was_free) override;
    void discard(std::unique_ptr<File> file, const Folder& folder) override;

    int make_folder(const Folder& parent, const std::string& name) override;
    int remove_file(const Folder& folder, const std::string& name) override;
    int remove_folder(const Folder& parent, const std::string& name) override;
    int rename(const Folder& from, const std::string& from_name, const Folder& to,
               const std::string& to_name) override;
    int sync(const Folder& folder) override;

    class HostFolder;
    class HostFile;

private:
    FolderStorage(HostFileSystem& host, HiddenNames& hidden_names, bool write_protected);
    int link_for_commit(int fd, int folder_fd, const std::string& name, bool name_was_free, std::string& hidden);

    HostFileSystem& m_host;
    HiddenNames& m_hidden_names;
    std::unique_ptr<HostFolder> m_folder;  // the drive's own, held since the open
    HostStatus m_identity;
    bool m_write_protected;
};

}  // namespace zuz::platform
