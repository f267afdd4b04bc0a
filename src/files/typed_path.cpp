/*
 * Takes a typed path from the prompt to one answer that says whether the caller may use it. The
 * entry is edited in place and upper-cased, then a directory goes straight to check_directory,
 * while a file name has its directory checked first and is then looked for by opening it. Only a
 * file that is found leads to the overwrite question.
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
    // In "C:\A.SYS" the last backslash is at 2, so three characters are kept, "C:\"; in
    // "C:\DOS\A.SYS" it is at 6, which gives "C:\DOS".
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

PathAnswer check_file_entry(Session& session, const WorkBuffer& entry)
{
    platform::Machine& machine = session.machine;
    const WorkBuffer directory(directory_part(entry.view()));
    // This has to come before find_file, which reports a missing directory as an absent file: the
    // path would be accepted with nowhere to put the file.
    if (check_directory(session, directory.c_str()) != 1)
        return PathAnswer::refused;
    switch (find_file(machine.dos, entry.view())) {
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

TypedPath ask_path(Session& session, const PathQuestion& question)
{
    platform::Machine& machine = session.machine;
    ui::status_prompt(machine, question.prompt);
    // The answer stands as abandoned until a check below replaces it, so the early return needs no
    // assignment.
    TypedPath typed{PathAnswer::abandoned, WorkBuffer(question.initial)};
    WorkBuffer& entry = typed.entry;
    const int result = ui::edit_line(machine, entry.data(), entry.capacity());
    if (result == 1)
        return typed;
    platform::ascii_upper_in_place(entry.data());

    if (question.kind == PathKind::directory)
        typed.answer = check_directory(session, entry.c_str()) == 1 ? PathAnswer::accepted : PathAnswer::refused;
    else if (entry.empty())
        typed.answer = PathAnswer::empty;
    else
        typed.answer = check_file_entry(session, entry);
    return typed;
}

}  // namespace zuz
