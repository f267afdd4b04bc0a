/*
 * Writes a file beside its target and swaps it in at the end. The calls go open, write as often as
 * needed, then finish; m_error keeps the first failure, which stops later writes and the swap.
 * m_temporary_path is set while there is a temporary file to remove, and discard, run by a failed
 * finish and by the destructor, relies on that.
 */
#include "shell/file_replacement.h"

#include <cctype>

namespace zuz {

namespace {

using platform::DosError;
using platform::FileMode;

// At most ten, since the number becomes a single digit added to '0'.
constexpr int temporary_name_tries = 10;

// The directory part of a path with its closing backslash or drive colon,
// so that a name appended to it lands beside the target.
std::string_view directory_prefix(std::string_view path)
{
    // "C:\DIR\A.SET" gives "C:\DIR\", "C:A.SET" gives "C:", and a bare name gives an empty prefix,
    // meaning the current directory.
    const std::size_t end = path.find_last_of("\\:");
    return end == std::string_view::npos ? std::string_view() : path.substr(0, end + 1);
}

bool same_name(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

bool file_exists(platform::Dos& dos, std::string_view path)
{
    platform::OpenResult probe = dos.open(path, FileMode::read_text);
    if (!probe.ok())
        return false;
    probe.file.close();
    return true;
}

FileReplacement::FileReplacement(platform::Dos& dos, std::string_view target_path)
    : m_dos(dos), m_target_path(target_path)
{
}

FileReplacement::~FileReplacement() { discard(); }

DosError FileReplacement::open()
{
    // A file of the user's that happens to carry a temporary name is never
    // overwritten: the first free name is taken.
    const std::string directory(directory_prefix(m_target_path));
    std::string candidate;
    for (int n = 0; n < temporary_name_tries && candidate.empty(); ++n) {
        std::string name = directory + "ZUZSAVE" + static_cast<char>('0' + n) + ".TMP";
        // The target may itself bear such a name and not exist yet; it would then look free, and
        // the bytes would go straight into it.
        if (!same_name(name, m_target_path) && !file_exists(m_dos, name))
            candidate = std::move(name);
    }
    if (candidate.empty())
        return m_error = DosError::file_exists;

    platform::OpenResult opened = m_dos.open(candidate, FileMode::write_text);
    if (!opened.ok())
        return m_error = opened.error;
    m_file.emplace(std::move(opened.file));
    // Set only after the open succeeded, so discard does not remove a file this object failed to
    // create.
    m_temporary_path = std::move(candidate);
    return DosError::none;
}

DosError FileReplacement::write(std::string_view bytes)
{
    if (m_error != DosError::none)
        return m_error;
    if (!m_file)
        return m_error = DosError::invalid_handle;
    m_error = m_file->write(bytes);
    return m_error;
}

DosError FileReplacement::finish()
{
    if (!m_file)
        return m_error == DosError::none ? DosError::invalid_handle : m_error;
    const DosError closed = m_file->close();
    m_file.reset();
    // An earlier write error outranks the one from closing.
    if (m_error == DosError::none)
        m_error = closed;
    if (m_error == DosError::none)
        m_error = m_dos.replace_file(m_temporary_path, m_target_path);
    // After the rename nothing is left under the temporary name, so the path is cleared to keep
    // the destructor from removing anything.
    if (m_error == DosError::none)
        m_temporary_path.clear();
    else
        discard();
    return m_error;
}

void FileReplacement::discard()
{
    if (m_file) {
        m_file->close();
        m_file.reset();
    }
    if (!m_temporary_path.empty()) {
        m_dos.remove_file(m_temporary_path);
        m_temporary_path.clear();
    }
}

}  // namespace zuz
