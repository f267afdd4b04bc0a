// A text file that replaces its target only once it is complete: it is
// written under a temporary name in the target's directory and put in place
// with one rename. A write that fails part way leaves no half file under the
// target's name and keeps the file that stood there; the temporary file is
// removed again.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/dos.h"

namespace zuz {

// Whether a file of that name can be opened for reading (it is closed again
// at once).
bool file_exists(platform::Dos& dos, std::string_view path);

class FileReplacement {
public:
    FileReplacement(platform::Dos& dos, std::string_view target_path);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Creates the temporary file for writing as text.
    platform::DosError open();
    // Appends bytes; after a failure nothing more is written and finish()
    // reports the first error.
    platform::DosError write(std::string_view bytes);
    // Closes the temporary file and puts it in place of the target, or
    // removes it when anything failed.
    platform::DosError finish();

    const std::string& temporary_path() const { return m_temporary_path; }

private:
    void discard();

    platform::Dos& m_dos;
    std::string m_target_path;
    std::string m_temporary_path;
    std::optional<platform::DosFile> m_file;
    platform::DosError m_error = platform::DosError::none;
};

}  // namespace zuz
