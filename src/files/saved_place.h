// The current drive and that drive's current directory, noted by a routine
// that moves about the drives on its way and put back before it returns.
//
// DOS keeps a current directory for every drive; only the current drive's is
// noted, so another drive that the routine entered keeps the directory the
// routine left it in, as it would under DOS.
#pragma once

#include <string>

#include "platform/dos/dos.h"

namespace zuz {

class SavedPlace {
public:
    explicit SavedPlace(platform::Dos& dos)
        : m_dos(dos), m_drive(dos.current_drive()), m_directory(dos.current_directory(m_drive))
    {
    }

    // How entering the noted directory again went (none for a drive without
    // one); telling the user is the caller's business (restore_place).
    platform::DosError restore() const
    {
        m_dos.select_drive(m_drive);
        if (m_directory.empty() || m_dos.current_directory(m_drive) == m_directory)
            return platform::DosError::none;
        return m_dos.change_directory(m_directory);
    }

    const std::string& directory() const { return m_directory; }

private:
    platform::Dos& m_dos;
    int m_drive;
    std::string m_directory;
};

}  // namespace zuz
