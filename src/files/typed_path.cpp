/*
 * Asks for a path on the status line and turns what the user typed into one PathAnswer. A
 * directory entry goes straight to check_directory. A file entry has its directory part checked
 * first and is then probed by opening it; only a file found there brings the overwrite question.
 * The entry buffer carries the path through all of this, and the caller reads it from there
 * afterwards.
 */
#include "files/typed_path.h"

#include "files/directory_check.h"
#include "platform/ascii.h"
#include "state/session.h"
#include "ui/line_editor.h"
#include "ui/screen_conventions.h"

namespace zuz {

std::string_view directory_part(std::string_view entry)
{
    const std::size_t last = entry.rfind('\\');
    if (last == std::string_view::npos)
        return entry;
    // "C:\ZUZ\A.SYS" has its last backslash at 6 and gives "C:\ZUZ"; "C:\A.SYS" has it at 2 and
    // gives "C:\". Cut to "C:", a root would fail check_directory's full path test.
    return entry.substr(0, last == 2 ? 3 : last);
}

FileProbe probe_file(platform::Dos& dos, std::string_view path, platform::FileMode mode)
{
    platform::OpenResult probe = dos.open(path, mode);
    switch (probe.error) {
    case platform::DosError::none: return FileProbe{FileFound::present, std::move(probe.file)};
    case platform::DosError::file_not_found:
    case platform::DosError::path_not_found:
    case platform::DosError::access_denied: return FileProbe{FileFound::absent, {}};
    default:
        // Taken for none, a file there would be overwritten unasked.
        return FileProbe{FileFound::unknown, {}};
    }
}

FileFound find_file(platform::Dos& dos, std::string_view path)
{
    FileProbe probe = probe_file(dos, path, platform::FileMode::read_text);
    probe.file.close();
    return probe.found;
}

namespace {

PathAnswer check_file_entry(Session& session)
{
    platform::Machine& machine = session.machine;
    session.copy_buffer = session.entry_buffer.view();
    session.entry_buffer.assign(directory_part(session.entry_buffer.view()));
    const int directory_ok = check_directory(session, session.entry_buffer.c_str());
    // Put back before the result is looked at, so that a refusal too leaves the whole entry, not
    // just its directory.
    session.entry_buffer = session.copy_buffer.view();
    if (directory_ok != 1)
        return PathAnswer::refused;
    switch (find_file(machine.dos, session.entry_buffer.view())) {
    case FileFound::absent: return PathAnswer::accepted;
    case FileFound::unknown: return PathAnswer::unknown;
    case FileFound::present: break;
    }

    ui::clear_status_line(machine);
    machine.screen.write("File exists.  Overwrite? (Y/N) ");
    const int overwrite = ui::yes_no_answer(machine, ui::yes_keys, ui::no_keys, ui::AfterAnswer::keep_colour);
    return overwrite == 1 ? PathAnswer::overwrite : PathAnswer::kept;
}

}  // namespace

PathAnswer ask_path(Session& session, const PathQuestion& question)
{
    platform::Machine& machine = session.machine;
    ui::status_prompt(machine, question.prompt);
    session.entry_buffer = question.initial;
    const int result = ui::edit_line(machine, session.entry_buffer.data(), session.entry_buffer.capacity());
    if (result == 1)
        return PathAnswer::abandoned;
    // Done before the checks, so that levels made and messages shown carry the upper-case name.
    platform::ascii_upper_in_place(session.entry_buffer.data());

    if (question.kind == PathKind::directory)
        return check_directory(session, session.entry_buffer.c_str()) == 1 ? PathAnswer::accepted
                                                                           : PathAnswer::refused;
    // An empty directory entry never gets here: check_directory has refused it as no full path
    // name.
    if (session.entry_buffer.empty())
        return PathAnswer::empty;
    return check_file_entry(session);
}

}  // namespace zuz
