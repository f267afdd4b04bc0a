// The driver file copy and its running report.
//
// Driver files are copied in binary, every read and every write checked. The
// destination is written under a hidden name and takes its own name only
// when it is complete (DosFile's close), so a copy that fails part-way (the
// disk is full, a write fails, the source cannot be read to its end) leaves
// no half driver file where DOS would load it: the new file is dropped, and
// an older file of that name stays as it was.
//
// Source and destination may be one file under two names (another case, "."
// or "..", two drives on one folder, the directory to copy from being the
// ZUZ drivers directory itself). That is told from the open files before
// anything is opened for writing, and the file is not copied. An older
// driver is replaced only after a yes to the overwrite question; where the
// drive fails to tell whether one is there, nothing is copied.
#include "files/driver_copy.h"

#include <string>
#include <string_view>
#include <vector>

#include "files/drive_check.h"
#include "files/saved_place.h"
#include "files/typed_path.h"
#include "state/session.h"
#include "ui/screen_conventions.h"

namespace zuz {

namespace {

using platform::DosError;
using platform::DosFile;
using platform::FileMode;
using platform::Machine;

// The last line has no line end: the verdict brings it.
constexpr std::string_view missing_source_help[] = {
    "Check that you have specified the right drive to copy\r\n",
    "from.  Also, make sure the ZUZ drivers disk is in the\r\n",
    "correct drive.  If you don't have the driver, contact\r\n",
    "Vellumworks for additional drivers.  See Chromaplane\r\n",
    "manual for the address and phone number.\r\n\r\n",
    "NOTE:  Some devices come with their own ZUZ driver.\r\n",
    "       Check the owners manual for your device.",
};

// Big enough that a file of any size copies at the host's speed.
constexpr std::size_t copy_block_bytes = 64 * 1024;

// At the overwrite question space is no answer.
constexpr std::string_view overwrite_keys = "Y\r";
constexpr std::string_view keep_keys = "N0";

// A line of the report after a blank one, bright.
void report_line(Machine& machine, const std::string& line)
{
    machine.screen.write("\r\n");
    ui::set_bright(machine);
    machine.screen.write(line);
    ui::set_normal(machine);
}

void report_missing_source(Machine& machine, std::string_view source)
{
    machine.screen.write("\r\n");
    ui::set_bright(machine);
    machine.screen.print("Could not find %s\r\n\r\n", {source});
    for (std::string_view line : missing_source_help)
        machine.screen.write(line);
    ui::set_normal(machine);
}

enum class Destination { absent, unknown, same_as_source, keep, overwrite };

// The existence test (that of the typed-path dialogue), the same-file test
// and the overwrite question. A drive that fails the test tells nothing of
// an older driver there, so nothing is written over it unasked.
Destination look_at_destination(Machine& machine, const DosFile& source, std::string_view destination)
{
    FileProbe existing = probe_file(machine.dos, destination, FileMode::read_binary);
    if (existing.found != FileFound::present)
        return existing.found == FileFound::absent ? Destination::absent : Destination::unknown;
    if (existing.file.same_file(source)) {
        existing.file.close();
        report_line(machine, "File cannot be copied onto itself\r\n");
        return Destination::same_as_source;
    }
    machine.screen.write("\r\n");
    ui::set_bright(machine);
    machine.screen.print("%s already exists, overwrite it? ", {destination});
    existing.file.close();
    const int overwrite = ui::yes_no_answer(machine, overwrite_keys, keep_keys);
    machine.screen.write("\r\n");
    return overwrite == 1 ? Destination::overwrite : Destination::keep;
}

// The one place where the copy learns of a failed read or write; either
// drops the new file. Closing puts it in place, and may fail too.
bool copy_bytes(DosFile& source, DosFile& destination)
{
    std::vector<char> block(copy_block_bytes);
    for (;;) {
        const DosFile::ReadResult read = source.read(block.data(), block.size());
        if (read.error == DosError::none && read.count == 0)
            break;
        if (read.error != DosError::none ||
            destination.write(std::string_view(block.data(), read.count)) != DosError::none) {
            destination.discard();
            return false;
        }
    }
    return destination.close() == DosError::none;
}

int copy_to(Session& session, DosFile& source, std::string_view destination)
{
    Machine& machine = session.machine;
    const std::string root(destination.substr(0, 3));
    if (check_drive(session, root.c_str()) != 1)
        return 0;
    const Destination found = look_at_destination(machine, source, destination);
    if (found != Destination::absent && found != Destination::overwrite)
        return 0;
    platform::OpenResult written = machine.dos.open(destination, FileMode::write_binary);
    if (!written.ok()) {
        report_line(machine, "Could not create " + std::string(destination) + "\r\n");
        return 0;
    }
    return copy_bytes(source, written.file) ? 1 : 0;
}

void report_verdict(Machine& machine, int copied, std::string_view source, std::string_view destination)
{
    ui::set_bright(machine);
    machine.screen.write("\r\n\r\n");
    if (copied == 1) {
        machine.screen.print("%s was copied to %s\r\n", {source, destination});
    } else {
        machine.screen.print("%s was not copied to %s\r\n", {source, destination});
        ui::beep(machine);
    }
    ui::set_normal(machine);
}

}  // namespace

int copy_driver_file(Session& session, const char* destination, const char* source)
{
    Machine& machine = session.machine;
    const SavedPlace place(machine.dos);
    platform::OpenResult opened = machine.dos.open(source, FileMode::read_binary);
    int copied = 0;
    if (opened.ok())
        copied = copy_to(session, opened.file, destination);
    else
        report_missing_source(machine, source);
    report_verdict(machine, copied, source, destination);
    opened.file.close();
    ui::acknowledged_message(machine, "Press a key to continue.", ui::Beep::no);
    restore_place(session, place);
    return copied;
}

}  // namespace zuz
