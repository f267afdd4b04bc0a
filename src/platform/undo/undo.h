// Undoing a run from its record, and telling the runs recorded: what to
// put back from a record and the drives as they stand, and putting it back.
// What each does comes back as the lines to print and the status to end
// with; the launcher prints them.
//
// --undo takes the newest record of a run on these drives that is not
// undone yet (a run is on these drives when every drive it changed is
// mapped now under the same letter to the same host place, or, on a disk
// image, to the same volume of the same image file by whatever path) and puts each
// path it changed back as it was before the run, the paths in the reverse
// order of their last changes: a file back to its old bytes through the
// emulated DOS's safe replace (an old file the record kept as it stood
// put back itself, where the drive allows), a file the run made removed, a directory it
// made removed when it is empty. A path that holds neither what it held
// before the run nor anything the run left there was changed since: a
// start-up file has the run's lines taken out around the user's
// (line_revert.h) where it can; otherwise the path is left alone and
// named, and a file's bytes from before the run are written beside it
// (NAME.ZU0 and on), so the user has them. What the run made that a
// start-up file left so still names stays, and the run stays recorded
// until a later undo can remove it. Device names are never touched. Each
// step looks at the drive as it is, so an undo cut short can be run
// again: what it put back already is found as it was before the run. The
// run is marked undone once every path was dealt with.
//
// Runs go by the time their records hold. A record that may be newer than
// the run to undo and that cannot be used (damaged, of another version) or
// a newer run whose record was pruned stops the undo before it changes
// anything: it is named, never passed over for an older run. A folder or
// record that is not the user's own is refused by --undo and --history.
#pragma once

#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/host/host_file_system.h"
#include "platform/record/record_folder.h"

namespace zuz::platform::undo {

// Statuses of an undo beyond 0 (all undone, or nothing left to undo).
// A change could not be undone (run it again), or nothing was: the records
// are not the user's own, damaged, or the run's record was pruned.
inline constexpr int exit_undo_failed = 1;
inline constexpr int exit_undo_left_changed = 4;    // files changed since the run were left alone

struct CommandOutput {
    int status = 0;
    std::string out;  // standard output, one line per change
    std::string err;  // messages without the program's name
};

// Undoes the newest run not undone on the drives mounted in `dos`.
CommandOutput undo_last_run(Dos& dos, HostFileSystem& host, const record::RecordPlace& place,
                            const std::vector<record::DrivePlace>& drives);

// The recorded runs on these drives, oldest first: time, drives, undone or
// not, and what each changed; pruned runs, and damaged records that may be
// of these drives, each with the reason.
CommandOutput list_history(HostFileSystem& host, const record::RecordPlace& place,
                           const std::vector<record::DrivePlace>& drives);

}  // namespace zuz::platform::undo
