// The undo records on the host: a folder of the user's own, outside every
// DOS drive, that holds one record file for each run that changed a drive
// (record_format.h) and, for a run that was undone, a marker beside it.
//
// The folder is made with mode 0700 (a run that finds its folder with more
// narrows it) and its files with 0600: they hold the old bytes of the
// user's files. The folder itself and every file in it are opened without
// following a link, and a file is made only where no entry stands, so
// nothing there leads elsewhere. Only names of this program's own records
// are ever read or removed.
//
// Only the user's own records are trusted: the folder and each record must
// belong to the user and be writable by nobody else, and a record must be
// a plain file. Whatever else stands under a record's name is refused by
// name, never passed over.
//
// Bounded: when a run starts its record, the oldest records are removed
// until at most `kept_records` remain, the new one included, and the
// others take no more than `kept_bytes` together (with the old files they
// keep beside them: a record "run-....rec" may keep the old file of a
// change as it is, a hard link "run-....N.old", where the old file has no
// other name and is on the folder's file system, and "run-....N.back" once
// an undo gave it back to its place); but the newest record of
// each set of drives that is not undone is kept whatever other drives do
// (while those drives are still on the host), and so is any record that
// cannot be read. A record removed before its
// run was undone is noted (record_format.h), so that an undo can tell it.
//
// Every host call goes through the HostFileSystem, so tests can fail them.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "platform/host/host_fd.h"
#include "platform/host/host_file_system.h"
#include "platform/journal/digest.h"
#include "platform/record/record_format.h"

namespace zuz::platform::record {

inline constexpr std::size_t kept_records = 20;
inline constexpr std::int64_t kept_bytes = 64 * 1024 * 1024;

// Where the records' folder is: `base` must exist (it may be a link, the
// user's own choice); the folders of `below` are made in it when missing,
// and the records' folder, `folder_name`, last.
struct RecordPlace {
    std::string base;
    std::vector<std::string> below;
    std::string folder_name = "zuz-install";
    // The user whose records these are.
    uid_t user = ::geteuid();

    // The folder's host path, for messages.
    std::string path() const;
};

class RecordFolder {
public:
    RecordFolder(HostFileSystem& host, RecordPlace place) : m_host(host), m_place(std::move(place)) {}

    // Opens the folder; with `create`, makes what is missing. A negated
    // errno on failure (-ENOENT: there is none and it was not to be made;
    // -EPERM: it is not the user's own, or, unless it is being made, others
    // can write to it: refusal() says which).
    int open(bool create);
    const RecordPlace& place() const { return m_place; }
    HostFileSystem& host() const { return m_host; }
    // Why the last call that answered -EPERM refused: "it belongs to
    // another user", "others can write to the folder".
    const std::string& refusal() const { return m_refusal; }

    // The names of the records, whatever stands under them, in no order.
    int record_names(std::vector<std::string>& names);
    // Decodes a record (record_format.h), reading no more of it than
    // `contents` asks for; with `file`, keeps it open there, so that its
    // contents can be read (read_stored). -EPERM when it is not a plain
    // file of the user's own.
    int decode(const std::string& name, Contents contents, DecodedRecord& decoded, HostFd* file = nullptr);
    // Gives the bytes of a record's content to `take`, a block at a time;
    // -EIO when the record ends before them.
    int read_stored(const HostFd& file, StoredBytes stored, const std::function<bool(std::string_view)>& take);
    // Opens the old file a record keeps as it stood, where it still does:
    // -ENOENT for a content kept in the record itself or given back.
    int open_kept(const StoredBytes& stored, HostFd& file);
    // The old file `kept` now stands in its place again, by its other name
    // (Dos::put_host_file): the record's name of it goes, so that nothing
    // written to the file later changes the record, and a marker tells
    // that it was given back, not lost. Nothing is reported: where the name
    // cannot go, it stays, the record whole. Again for a file given back
    // already, it takes away a name an undo cut short left.
    void give_back(const std::string& kept);
    // Whether a run still holds its record (it is being written).
    bool in_use(const std::string& name);
    // Whether the run was undone; a negated errno when that cannot be told
    // (-EPERM: its marker is not a plain file of the user's own).
    int undone(const std::string& name, bool& result);
    // The runs whose records were pruned before they were undone.
    int pruned_runs(std::vector<RunEntry>& runs);
    // Marks the run undone, lastingly.
    int mark_undone(const std::string& name);

    // Starts a new record with `first` as its text, synced with the
    // folder, and keeps it open (and locked) for appending; then prunes.
    int start_record(std::int64_t time, unsigned process, const std::string& first, HostFd& file, std::string& name);
    // Keeps the old file of `change` as it is under `name` (change.keep_old),
    // lastingly, where it is a file the record can trust; else nothing is
    // left under the name.
    int keep_old(const PlannedChange& change, const std::string& name);
    // Removes an old file kept for an entry that was never written.
    void drop_kept(const std::string& name) { m_host.unlink(m_folder.get(), name, 0); }
    // Makes private each old file kept whose change has been made (the
    // record's name is its only one now), and takes it off `names`: until
    // then it is the user's file as it stands, mode and all.
    void settle_kept(std::vector<std::string>& names);
    // Appends to a record and syncs it.
    int append(const HostFd& file, std::string_view text);

private:
    int prune(const std::string& keep);
    int note_pruned(const std::vector<RunEntry>& runs);
    bool drives_exist(const RunEntry& run);
    int open_owned(const std::string& name, HostFd& file);
    int make_marker(const std::string& name);
    int refuse(std::string reason);

    HostFileSystem& m_host;
    RecordPlace m_place;
    HostFd m_folder;
    std::string m_refusal;
    std::minstd_rand m_random{std::random_device{}()};
};

// The change journal of one run: it starts the run's record at the first
// change and appends each change, synced, before it is made. Once the
// record cannot be written, no change is kept any more, and so none is
// made: failure() says why.
class RunRecord final : public ChangeJournal {
public:
    RunRecord(HostFileSystem& host, RecordPlace place, RunEntry run, unsigned process);

    bool wants_old_bytes(std::string_view path) const override;
    bool before_changes(std::span<const PlannedChange> changes) override;

    // The run has ended: its record gets its end mark, so that every entry
    // of it that is not whole is told as damage. No change is taken after.
    void finish();

    const std::string& failure() const { return m_failure; }
    bool started() const { return static_cast<bool>(m_file); }

private:
    int write_piece(std::string_view piece);

    RecordFolder m_folder;
    RunEntry m_run;
    unsigned m_process;
    HostFd m_file;
    std::string m_name;
    std::size_t m_kept = 0;  // old files kept beside the record
    std::vector<std::string> m_unsettled;  // those not yet made private
    // The record's lines outside its payloads, for its end mark.
    RecordLines m_lines;
    bool m_finished = false;
    std::vector<std::string> m_known_paths;
    std::string m_failure;
};

}  // namespace zuz::platform::record
