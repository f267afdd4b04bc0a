// Placeholder: the drive table and file services are being written.
#include "platform/dos.h"

#include "platform/host_file_system.h"

namespace zuz::platform {

// Answers the file and directory requests with fixed DOS results: an open finds no file, a read is
// at its end at once, and a write or rename gets an error. Dos keeps just a screen reference and a
// drive number, and print_string is the one service that reaches the screen.
struct DosFile::Impl {};
struct Dos::State {
    Screen& screen;
    // Counted from 0 = A, so 2 is C, in step with the "C:\" that current_directory gives.
    int current_drive = 2;
};

DosFile::DosFile(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
DosFile::DosFile(DosFile&&) noexcept = default;
DosFile& DosFile::operator=(DosFile&&) noexcept = default;
// Defaulted here, where Impl is complete, since unique_ptr needs the whole type to delete it.
DosFile::~DosFile() = default;
bool DosFile::read_line(char*, std::size_t) { return false; }
// -1 lies outside the byte values 0 to 255, so no data byte can be mistaken for it.
int DosFile::read_byte() { return -1; }
DosError DosFile::write(std::string_view) { return DosError::invalid_handle; }
DosError DosFile::rewind() { return DosError::invalid_handle; }
DosError DosFile::seek(long) { return DosError::invalid_handle; }
DosError DosFile::sync() { return DosError::invalid_handle; }
DosError DosFile::close() { return DosError::invalid_handle; }

// State keeps a reference, so the screen must outlive this object.
Dos::Dos(Screen& screen, HostFileSystem&) : m_state(std::make_unique<State>(State{screen})) {}
Dos::~Dos() = default;
DosError Dos::mount(char, const std::string&, DriveKind) { return DosError::none; }
void Dos::set_disk_inserted(char, bool) {}
void Dos::set_critical_error_handler(CriticalErrorHandler) {}
void Dos::set_events(DriveEvents*) {}
int Dos::current_drive() const { return m_state->current_drive; }
void Dos::select_drive(int) {}
std::string Dos::current_directory(int) const { return "C:\\"; }
DosError Dos::change_directory(std::string_view) { return DosError::path_not_found; }
DosError Dos::make_directory(std::string_view) { return DosError::access_denied; }
OpenResult Dos::open(std::string_view, FileMode) { return OpenResult{DosFile(), DosError::file_not_found}; }
DosError Dos::remove_file(std::string_view) { return DosError::file_not_found; }
DosError Dos::rename_file(std::string_view, std::string_view) { return DosError::file_not_found; }
DosError Dos::replace_file(std::string_view, std::string_view) { return DosError::file_not_found; }
void Dos::print_string(std::string_view text)
{
    for (char c : text) {
        // "Hi$there" puts out H and i; text without a '$' ends with the view.
        if (c == '$')
            break;
        // Where char is signed, byte 0x81 would be -127; the cast makes it 129.
        m_state->screen.put_char(static_cast<unsigned char>(c));
    }
}




}  // namespace zuz::platform
