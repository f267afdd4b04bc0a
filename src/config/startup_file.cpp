#include "config/startup_file.h"

#include <string>

#include "config/text_file.h"
#include "files/directory_check.h"
#include "state/session.h"
#include "ui/screen_conventions.h"

namespace zuz {

namespace {

using platform::Dos;
using platform::DosError;

// Writes the temporary file and renames it over the target. Whatever stands
// under the temporary name after a failure goes (an older leftover with it).
// A replacement that reports an error may still have renamed (the directory
// sync comes after the rename), so then the target itself tells which file
// it holds. True when the target holds the new text.
bool replace_through_temporary(Dos& dos, std::string_view target, std::string_view temporary, const Lines& lines,
                               std::string_view after_mark)
{
    if (write_text_file(dos, temporary, lines, after_mark) != DosError::none) {
        dos.remove_file(temporary);
        return false;
    }
    if (dos.replace_file(temporary, target) == DosError::none)
        return true;
    dos.remove_file(temporary);
    return file_holds_text(dos, target, lines, after_mark);
}

// A new file takes its name only when it is complete; a close that failed
// after that (the folder's sync) still leaves it whole.
bool create(Dos& dos, std::string_view target, const Lines& lines)
{
    return write_text_file(dos, target, lines) == DosError::none || file_holds_text(dos, target, lines);
}

// Reads the old file and puts the new one in its place; true when the
// name holds the new file.
bool changed_file(Session& session, const StartupFileChange& change)
{
    Dos& dos = session.machine.dos;
    const std::string root = std::string(1, session.settings.config_drive) + ":\\";
    const std::string target = root + std::string(change.name);
    const std::string temporary = root + std::string(startup_temporary_name);

    Lines old_lines;
    // What DOS does not read of the old file (from an end-of-file mark on)
    // stays, after the new text.
    std::string after_mark;
    bool changed = false;
    switch (read_text_file(dos, target, old_lines, &after_mark)) {
    case DosError::none:
        changed = replace_through_temporary(dos, target, temporary, change.changed(old_lines), after_mark);
        break;
    case DosError::file_not_found:
        changed = create(dos, target, split_lines(change.new_file));
        break;
    default:
        // There, but not readable to its end: nothing of it may be lost.
        break;
    }
    return changed;
}

}  // namespace

void change_startup_file(Session& session, const StartupFileChange& change)
{
    // The new lines name files in the ZUZ drivers directory.
    if (!directory_fits(session, session.settings.zuz_path.view()) || !changed_file(session, change))
        ui::transient_message(session.machine, std::string(change.shown_name) + " not changed. ");
}

}  // namespace zuz
