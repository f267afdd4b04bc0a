// A FAT12, FAT16 or FAT32 volume on a block device (block_device.h: an
// image file, or a partition of one), with the requests a drive makes of
// it: directories looked up, listed, made and removed; files opened and
// read; a new file staged (its data written to free clusters) and then
// committed under a name, new or in place of a file; files removed and
// renamed; entries' dates and attributes set. Results are 0 (or a count)
// or a negated errno, as the host's calls give them, so that the DOS layer
// turns them into DOS errors alike.
//
// The on-disk model. The data area is cut into clusters (a power of two of
// sectors), numbered from 2; a file's clusters form a chain in the file
// allocation table (fat_table.h), whose first cluster and byte size stand
// in the file's directory entry (directory_entry.h). A directory is a file
// of 32-byte entries; the FAT12 and FAT16 root directory is a fixed area
// before the data.
//
// The order in which an update reaches the disk keeps every file old or new
// at every moment, whatever write is the last before a failure or a crash:
// - A new file's data goes only to free clusters, then their chain goes into
//   the table; until the file's directory entry is written they are lost
//   clusters, which change no file.
// - A file gets its name, or replaces another, with one write of its
//   directory entry (with the replaced file's long-name entries, which stand
//   just before it, in the same write): that write is the moment the file
//   changes. Only then are the old file's clusters freed; a crash before
//   that leaves them lost.
// - A directory grows by a zeroed free cluster, chained in before any entry
//   is written into it; a new directory is a cluster holding "." and ".."
//   before its entry is written in its parent.
// - A file being renamed or replaced by another named file loses its old
//   entry before its clusters gain the new one, so no moment has two entries
//   on one chain (a crash between leaves lost clusters, never a cross-link;
//   a failed write of the new entry writes the old one back where the disk
//   still takes writes).
// So a crash leaves at most lost clusters (and, with two FATs, a second
// table a step behind the first).
//
// A power cut keeps less: what reached the disk before the last sync of the
// device, and of the rest any sectors in any order. Each step above that a
// later one relies on is therefore synced before that later step is
// written: a new directory's cluster before its entry, a directory's zeroed
// cluster before it is chained in, a new end mark before the entry over the
// old one, an entry freed or replaced before the clusters it held are freed,
// a renamed file's old entry freed before its new one is written, and
// FAT32's free count marked unknown before the first change. A new file's
// data and chain are synced by the DOS layer before its entry is written.
//
// A staged file has no name until it is committed: what a commit does not
// take is given back when the file is dropped. Long names that other
// systems wrote are kept with their short entries; files are reached by
// their short names.
//
// A request finds every reason to refuse before it takes a cluster or
// writes a byte: the name taken, no free entry where its entry goes and no
// cluster to grow that directory by (ENOSPC), a damaged chain of the file
// it reads, replaces, moves or frees or of a directory it grows. A chain
// that leaves the volume, ends too soon, runs too long for its file's size
// or meets a free or bad cluster is damage: the request fails with EIO (a
// general failure for DOS) and nothing is written. So a refused request
// leaves the volume as it was, and every cluster it took is given back.
//
// Other writers. The image may change between requests, under another
// run, a tool or an emulator: each request starts from the table as the
// disk holds it then (begin_request), never from one read before. A
// request that finds the volume changed under it (a table sector or a
// directory entry it read holds other bytes when it comes to write them)
// fails with EIO before it writes them, rather than build on what no
// longer holds.
//
// Within a request each directory is read once: a request that walks a
// path, looks a name up and then changes the directory finds it as read
// the first time. What is kept goes with the request's end, with the
// volume's first write to a directory or a cluster (the request goes on
// from the disk again), with a failure, and before a staged file is
// committed, which comes when its file is closed, outside any walk.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/image/block_device.h"
#include "platform/image/bytes.h"
#include "platform/image/directory_entry.h"
#include "platform/image/fat_table.h"
#include "platform/image/layout.h"

namespace zuz::platform::image {

enum class WriteAccess { read_only, read_write };

class FatVolume final {
    // A file's clusters, for a staged file (no entry yet) the ones it has.
    struct Chain {
        std::uint32_t size = 0;
        std::vector<std::uint32_t> clusters;
        std::uint8_t attributes = attribute::archive;
        std::uint32_t stamp = 0;  // a named file's date and time
        bool named = false;   // its entry is written: the clusters are the file's
        bool broken = false;  // a write failed: what the table holds is unknown
    };

public:
    // `disk` holds the volume from its boot sector on, and only the
    // layout's bytes of it are read or written; `device` tells this volume
    // apart from others in the identities of its entries.
    FatVolume(std::unique_ptr<BlockDevice> disk, const VolumeLayout& layout, WriteAccess access, dev_t device);

    // The most entries a directory holds.
    static constexpr std::size_t max_directory_entries = 65536;
    // Called at the start of each request on the drive, and when the run
    // takes the drive's lock: what was read of the table before is read
    // again when next needed.
    void begin_request();
    dev_t device() const { return m_device; }

    // A directory: its first cluster; 0 for the fixed root of FAT12/16.
    struct Directory {
        std::uint32_t first_cluster = 0;
    };
    Directory root() const;

    // What an entry tells: its short name ("CONFIG.SYS"), whether it is a
    // directory, its read-only attribute, the date and time of a file's
    // last write, and a number that tells it apart from every other entry
    // and directory of the volume.
    struct Entry {
        std::string name;
        bool directory = false;
        bool read_only = false;
        timespec modified{};
        std::uint64_t id = 0;
    };
    // A directory's files and directories, in their order on the disk: the
    // name of each and whether it is a directory (look_up tells the rest).
    int list(const Directory& directory, std::vector<Entry>& entries);
    // -ENOENT when nothing has the name.
    int look_up(const Directory& directory, const std::string& name, Entry& entry);
    // The directory named `name` in `parent`: -ENOTDIR for a file.
    int enter(const Directory& parent, const std::string& name, Directory& directory);

    // A file open on the volume: a named file, with its chain as it was
    // read, or a staged one. A staged file that is never committed is given
    // back by drop.
    class File {
    public:
        bool staged() const { return m_staged; }

    private:
        friend class FatVolume;
        bool m_staged = false;
        Directory m_directory;          // a named file's parent
        std::size_t m_entry_index = 0;  // and its entry there
        std::uint64_t m_id = 0;
        std::shared_ptr<Chain> m_chain;
        std::uint64_t m_position = 0;
    };
    // A named file, for reading; `for_writing` only asks whether it could
    // be written (-EROFS on a read-only volume), it never is. -EISDIR for a
    // directory, -ENOENT when nothing has the name.
    int open(const Directory& parent, const std::string& name, bool for_writing, File& file);
    // A new, empty file with no entry yet; read-only once committed when
    // `read_only` says so.
    int stage(bool read_only, File& file);
    ssize_t read(File& file, void* buffer, std::size_t size);
    // Writes at the file's position (a staged file only); a position past
    // the end leaves zeros between.
    ssize_t write(File& file, const void* buffer, std::size_t size);
    off_t seek(File& file, off_t offset, int whence);
    // What the file's entry tells (for a staged file, what it will).
    Entry status(const File& file) const;
    // The read-only attribute a staged file will have.
    int set_read_only(File& file, bool read_only);
    // Sets a named file's date and time in its entry.
    int set_modified_time(File& file, const timespec& time);
    // Gives a staged file the name `name` in `directory`, with one write of
    // its entry: a new entry (-EEXIST when the name is taken, unless
    // `replace`), or, with `replace`, the entry of the file that has the
    // name, whose clusters are freed after it. After a failure the staged
    // file is as it was and may be dropped.
    int commit(File& staged, const Directory& directory, const std::string& name, bool replace);
    // A staged file given up: its clusters are free again.
    void drop(File& file);
    // What was written reaches lasting storage.
    int flush() { return m_disk->flush(); }

    int make_directory(const Directory& parent, const std::string& name);
    // Removes a file, or with `directory` an empty directory (-ENOTEMPTY).
    int remove(const Directory& parent, const std::string& name, bool directory);
    // Moves a file to a new name, in place of a file that has it.
    int rename(const Directory& from, const std::string& from_name, const Directory& to, const std::string& to_name);

private:
    // A used short entry and the long-name entries attached to it.
    struct Item {
        std::string name;
        std::size_t index = 0;       // of the short entry
        std::size_t first_index = 0;  // of its first long-name entry, or index
    };
    // A directory's entries as read, with where each cluster lies, and its
    // files and directories.
    struct Contents {
        std::uint32_t first_cluster = 0;
        // Read whole from the disk before anything looks at it, so never
        // zeroed first.
        UnzeroedBytes bytes;
        std::vector<std::uint32_t> chain;  // empty for the fixed root
        std::vector<Item> items;

        const Item* find(const std::string& name) const;
        EntryView entry(const Item& item) const;
        // An item's entries from its first long-name entry to its short
        // entry, the long-name ones marked free.
        std::vector<std::uint8_t> without_long_name(const Item& item) const;
    };
    int read_chain(std::uint32_t first, std::uint64_t limit_clusters, std::vector<std::uint32_t>& chain);
    // The directory as this request read it, read now if not yet.
    int read_directory(const Directory& directory, std::shared_ptr<const Contents>& contents);
    // The directory read, and its item of the name: -ENOENT when none has it.
    int read_item(const Directory& directory, const std::string& name, std::shared_ptr<const Contents>& contents,
                  const Item*& item);
    // What this request read of directories is read again when next needed.
    void forget_directories();
    // The items of the directory's bytes, into `found`.
    void items(const Contents& contents, std::vector<Item>& found) const;
    std::uint64_t entry_offset(const Directory& directory, const Contents& contents, std::size_t index) const;
    // Writes entries first_index.. of a directory from `bytes` (whole
    // entries), one write per cluster they span.
    int write_entries(const Directory& directory, const Contents& contents, std::size_t first_index,
                      std::span<const std::uint8_t> bytes);
    // Marks an item's entries free, in one write where they share a cluster.
    int free_entries(const Directory& directory, const Contents& contents, const Item& item);
    // Where a new entry will go: the first free or end entry, or the first
    // entry of a cluster the directory grows by. ENOSPC where the fixed root
    // or a directory of the most entries DOS allows has none. Nothing is
    // written.
    struct Slot {
        std::size_t index = 0;
        bool grows = false;
    };
    int find_slot(const Directory& directory, const Contents& contents, Slot& slot) const;
    // Chains a cluster, taken (not yet flushed), zeroed, to the end of a
    // directory; `contents` becomes the grown directory's.
    int grow_directory(std::shared_ptr<const Contents>& contents, std::uint32_t cluster);
    // Writes a new entry into the slot found for it.
    int put_entry(const Directory& directory, const Contents& contents, std::size_t index,
                  std::span<const std::uint8_t> entry);
    int open_chain(const Contents& contents, const Item& item, std::shared_ptr<Chain>& chain);
    Entry entry_of(const Directory& directory, const Contents& contents, const Item& item) const;
    int free_chain(const std::vector<std::uint32_t>& clusters);
    int allocate(std::size_t count, std::vector<std::uint32_t>& clusters);
    int write_clusters(const std::vector<std::uint32_t>& clusters, std::size_t first_cluster_index,
                       std::uint64_t offset_in_first, std::span<const std::uint8_t> bytes);
    int prepare_write();
    // Marks FAT32's count of free clusters unknown, where prepare_write
    // found it known; every request writes data or entries before the
    // table, so the table's first change finds it done.
    int clear_info();
    // Puts a named file's clusters in place of `target` (replace) or gives
    // them a new entry. Every refusal (the name taken, a damaged chain of
    // the replaced file, no room in the directory, no cluster to grow it
    // by) comes before anything is written; only then go the entries of
    // `moved`, a file renamed from its old place, if any.
    struct Moved {
        Directory directory;
        const Contents* contents = nullptr;
        const Item* item = nullptr;
    };
    int put_in_place(const Directory& directory, const std::string& name, const Chain& chain, bool replace,
                     const Moved* moved = nullptr);
    int fail(int result);

    std::unique_ptr<BlockDevice> m_disk;
    VolumeLayout m_layout;
    FatTable m_table;
    WriteAccess m_access;
    dev_t m_device;
    std::uint64_t m_next_id = 1;
    bool m_info_cleared = false;
    std::uint64_t m_info_to_clear = 0;  // where the count stands, while known
    // The directories this request has read, the latest last; and a few
    // that no one holds any more, whose buffers the next reads fill again.
    std::vector<std::shared_ptr<Contents>> m_directories;
    std::vector<std::shared_ptr<Contents>> m_spare_directories;
    std::size_t m_spare_bytes = 0;
};

}  // namespace zuz::platform::image
