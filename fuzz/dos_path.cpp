// DOS paths from any bytes. As text: every resolved component is a DOS
// name as it stands, and the full path of a resolved path resolves to the
// same components from anywhere. Through the emulated DOS, on a drive that
// holds a link out of it and beside a folder that is not part of any drive:
// whatever a request does with the path, nothing outside the drive folder
// changes, and the current directory stays a path of the drive.
//
// Input: the first byte chooses the request, the rest is the path; a zero
// byte ends the first path and starts a second one (the new name of a
// rename).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_path.h"
#include "platform/host/host_file_system.h"
#include "platform/pc/screen.h"
#include "support/check.h"
#include "support/input.h"
#include "support/sandbox.h"

namespace {

namespace dos_path = zuz::platform::dos_path;
using zuz::fuzz::check;
using zuz::platform::Dos;
using zuz::platform::FileMode;
using Components = std::vector<std::string>;

void check_resolving(std::string_view path)
{
    const dos_path::DrivePrefix prefix = dos_path::split_drive(path);
    const Components current = {"CP10", "ZUZ"};
    const std::optional<Components> components = dos_path::resolve(prefix.rest, current);
    if (!components)
        return;
    for (const std::string& name : *components)
        check(dos_path::dos_name(name) == name, "a resolved component is a DOS name as it stands", name);
    const std::string full = dos_path::full_path(prefix.drive.value_or(2), *components);
    check(full.size() >= 3 && full[1] == ':' && full[2] == '\\', "a full path starts with its drive's root", full);
    const std::optional<Components> again = dos_path::resolve(std::string_view(full).substr(2), {"ELSE"});
    check(again == components, "a full path resolves to the same components from anywhere", full);
}

struct World {
    World()
    {
        sandbox.make_directory("drive_c");
        sandbox.make_directory("outside");
        sandbox.write("outside/SECRET.TXT", "outside the drive");
        outside = sandbox.snapshot("outside");
        check(dos.mount('C', sandbox.path("drive_c"), zuz::platform::DriveKind::fixed) ==
                  zuz::platform::DosError::none,
              "drive C: can be mounted");
        start_afresh();
    }

    // The drive as at the start, so that what the requests made does not
    // pile up.
    void start_afresh()
    {
        sandbox.empty_folder("drive_c");
        sandbox.make_directory("drive_c/CP10/ZUZ");
        std::filesystem::create_directory_symlink(sandbox.path("outside"), sandbox.path("drive_c/OUT"));
        std::filesystem::create_symlink(sandbox.path("outside/SECRET.TXT"), sandbox.path("drive_c/CP10/SECRET.TXT"));
        sandbox.write("drive_c/CP10/ZUZ/CGI.CFG", "PRINTER=EPSON\r\n");
        dos.change_directory("C:\\CP10\\ZUZ");
    }

    zuz::fuzz::Sandbox sandbox;
    zuz::platform::Screen screen;
    zuz::platform::PosixFileSystem host;
    Dos dos{screen, host};
    std::map<std::string, std::string> outside;
    int requests = 0;
};

void run_request(Dos& dos, std::uint8_t request, std::string_view path, std::string_view other)
{
    switch (request % 6) {
    case 0: dos.change_directory(path); break;
    case 1: dos.make_directory(path); break;
    case 2: {
        zuz::platform::OpenResult opened = dos.open(path, FileMode::read_binary);
        if (opened.ok()) {
            while (opened.file.read_byte() >= 0) {
            }
            opened.file.close();
        }
        break;
    }
    case 3: {
        zuz::platform::OpenResult opened = dos.open(path, request & 0x80 ? FileMode::write_text : FileMode::write_binary);
        if (opened.ok()) {
            opened.file.write("written\n");
            if (request & 0x40)
                opened.file.close();
        }
        break;
    }
    case 4: dos.remove_file(path); break;
    case 5: dos.replace_file(path, other); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto input = zuz::fuzz::choice_and_bytes(data, size);
    if (!input)
        return 0;
    static World world;
    const auto [path, other] = zuz::fuzz::split_at(input->rest, std::string_view("\0", 1));
    check_resolving(path);
    check_resolving(other);

    run_request(world.dos, input->choice, path, other);

    check(world.sandbox.snapshot("outside") == world.outside, "nothing outside the drive changes");
    const std::string current = world.dos.current_directory(2);
    check(current.starts_with("C:\\"), "the current directory is a path of the drive", current);
    check(world.dos.change_directory(current) == zuz::platform::DosError::none,
          "the current directory can be entered", current);
    if (++world.requests % 256 == 0)
        world.start_afresh();
    return 0;
}
