// The typed-path dialogue of every screen that asks for a directory or a
// file name: a status-line prompt, the line editor, the entry upper-cased,
// the directory part checked (made on request) by check_directory and, for
// a file, the question whether an existing file may be overwritten.
//
// The entry comes back with the answer, in full and in upper case.
//
// Colours: the prompt is bright and the editor writes in the colour it
// finds. The overwrite question is written in whatever colour is current
// then: bright, unless the check asked the user something, which leaves the
// normal colour. The dialogue returns in that colour too, so that a message
// about the outcome can be shown in it.
#pragma once

#include <string_view>

#include "platform/dos/dos.h"
#include "state/fixed_text.h"

namespace zuz {

struct Session;

enum class PathKind {
    directory,  // the entry names a directory, checked whole
    file,       // the entry names a file, whose directory part is checked
};

struct PathQuestion {
    std::string_view prompt;   // "Enter ZUZ drivers path: "
    std::string_view initial;  // the text offered for editing; empty to start empty
    PathKind kind;
};

enum class PathAnswer {
    abandoned,  // F1 in the editor: the entry is empty
    empty,      // Enter on an empty file entry (a directory entry is checked)
    refused,    // check_directory said no and told the user why
    kept,       // the file exists and the user would not have it overwritten
    accepted,   // the path may be used: the directory, or a file not there yet
    overwrite,  // the file exists and the user agreed to overwrite it
    // The drive failed while the file was looked for: whether one stands
    // there is not known, so the path is not used (nothing was said yet).
    unknown,
};

struct TypedPath {
    PathAnswer answer;
    WorkBuffer entry;  // empty when abandoned
};

TypedPath ask_path(Session& session, const PathQuestion& question);

// The directory part of a file entry: the text before its last backslash,
// with the backslash kept for a bare drive ("C:\"), or the whole entry when
// it holds no backslash.
std::string_view directory_part(std::string_view entry);

// Whether a file of that name can be opened for reading (it is closed again
// at once). A name that is no file, or that a file could not be read under
// (a directory), counts as none; a drive that failed to answer tells
// nothing either way.
enum class FileFound { absent, present, unknown };
FileFound find_file(platform::Dos& dos, std::string_view path);

// The same probe, opening the file in `mode` and keeping it open when it is
// there, for a caller that looks further at what it found.
struct FileProbe {
    FileFound found = FileFound::unknown;
    platform::DosFile file;
};
FileProbe probe_file(platform::Dos& dos, std::string_view path, platform::FileMode mode);

}  // namespace zuz
