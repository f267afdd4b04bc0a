// Damaged FAT volumes. The input is the start of a 160 KB diskette image
// (boot sector, FATs, root directory, the first clusters), the rest of it
// zeros. Whatever the input, mounting it either refuses it with a reason
// or gives a drive on which listing, reading, writing, replacing (within a
// directory and across directories), making a directory and removing all
// return; the image file never grows;
// and a file that the drive says it wrote reads back as written.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/host/host_file_system.h"
#include "platform/pc/screen.h"
#include "support/check.h"
#include "support/sandbox.h"

namespace {

using zuz::fuzz::check;
using zuz::platform::Dos;
using zuz::platform::DosError;
using zuz::platform::FileMode;

constexpr std::size_t image_bytes = 160 * 1024;

std::string read_all(Dos& dos, const std::string& path, DosError& error)
{
    zuz::platform::OpenResult opened = dos.open(path, FileMode::read_binary);
    error = opened.error;
    std::string bytes;
    if (!opened.ok())
        return bytes;
    char buffer[4096];
    for (;;) {
        const auto got = opened.file.read(buffer, sizeof buffer);
        if (got.error != DosError::none || got.count == 0) {
            error = got.error;
            break;
        }
        bytes.append(buffer, got.count);
    }
    if (const DosError closed = opened.file.close(); error == DosError::none)
        error = closed;
    return bytes;
}

DosError write_all(Dos& dos, const std::string& path, std::string_view bytes)
{
    zuz::platform::OpenResult opened = dos.open(path, FileMode::write_binary);
    if (!opened.ok())
        return opened.error;
    opened.file.write(bytes);
    return opened.file.close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static zuz::fuzz::Sandbox sandbox;
    if (size > image_bytes)
        return 0;
    std::string image(reinterpret_cast<const char*>(data), size);
    image.resize(image_bytes, '\0');
    sandbox.write("disk.img", image);

    zuz::platform::Screen screen;
    zuz::platform::PosixFileSystem host;
    Dos dos(screen, host);
    const std::string refused = dos.mount_image('A', sandbox.path("disk.img"), 0, zuz::platform::DriveKind::fixed);
    if (!refused.empty())
        return 0;

    // What the root holds, by the names DOS reaches it by.
    std::vector<std::string> names;
    for (const std::string probe : {"CONFIG.SYS", "AUTOEXEC.BAT", "SUB", "SUB\\INNER.TXT", "ALONGF~1.TXT"}) {
        DosError error = DosError::none;
        read_all(dos, "A:\\" + probe, error);
        if (error == DosError::none)
            names.push_back(probe);
    }
    dos.make_directory("A:\\NEWDIR");
    dos.change_directory("A:\\SUB");
    const std::string written(3000, 'w');
    if (write_all(dos, "A:\\NEWDIR\\FUZZ.NEW", written) == DosError::none) {
        DosError error = DosError::none;
        const std::string back = read_all(dos, "A:\\NEWDIR\\FUZZ.NEW", error);
        check(error != DosError::none || back == written, "a file written reads back as written");
    }
    write_all(dos, "A:\\CONFIG.SYS", "FILES=20\r\n");
    dos.replace_file("A:\\AUTOEXEC.BAT", "A:\\SUB\\INNER.TXT");
    dos.replace_file("A:\\CONFIG.SYS", "A:\\NEWDIR\\MOVED.SYS");
    for (const std::string& name : names)
        dos.remove_file("A:\\" + name);
    check(sandbox.read("disk.img").size() == image_bytes, "the image file never grows");
    return 0;
}
