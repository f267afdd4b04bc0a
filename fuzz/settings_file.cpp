// radoviviv.set from any bytes, through the emulated DOS: loading it,
// saving the record and loading that again gives the same record; saving
// it once more gives the same bytes; and the folder holds nothing but the
// file afterwards.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "state/install_settings.h"
#include "support/check.h"
#include "support/session_world.h"

namespace {

using zuz::fuzz::check;

// The host name that the DOS name RADOVIVI.SET finds.
constexpr std::string_view host_file = "drive_c/RADOVIVI.SET";

using World = zuz::fuzz::SessionWorld;

std::string saved(World& world)
{
    check(zuz::save_settings(world.session) == zuz::platform::DosError::none, "the settings can be saved");
    return world.sandbox.read(host_file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static World world;
    world.sandbox.write(host_file, std::string_view(reinterpret_cast<const char*>(data), size));

    check(zuz::load_settings(world.session) == zuz::platform::DosError::none, "the file can be loaded");
    const zuz::InstallSettings first = world.session.settings;
    const std::string first_file = saved(world);
    check(zuz::load_settings(world.session) == zuz::platform::DosError::none, "the saved file can be loaded");
    const zuz::InstallSettings second = world.session.settings;

    if (zuz::format_settings(second) != zuz::format_settings(first))
        zuz::fuzz::fail("a saved file reads back to the same values",
                        zuz::format_settings(first) + "|\n" + zuz::format_settings(second));
    check(second.device_name.view() == first.device_name.view() && second.driver_name.view() == first.driver_name.view(),
          "a saved file reads back to the same device");
    check(saved(world) == first_file, "saving the same values gives the same bytes");
    const auto entries = world.sandbox.snapshot("drive_c");
    check(entries.size() == 1 && entries.begin()->first == "RADOVIVI.SET", "the folder holds only the file");
    return 0;
}
