/*
 * Finds the floppy and hard-disk images in an 86Box or PCem machine file and puts them in drive
 * order. The text is first flattened into a list of settings with their sections and lines; the
 * keys found there decide which reader runs, and a text with neither kind of key gives nothing.
 * Both readers gather first and decide afterwards, because the settings for a drive's protection,
 * type or channel may stand before or after the one that names its image. An image passed over
 * because of its drive's type or channel leaves a note with its line.
 */
#include "frontend/launcher/machine_conf.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <tuple>

#include "frontend/launcher/conf_text.h"
#include "platform/ascii.h"

namespace zuz::frontend {

namespace {

struct Setting {
    std::string section;  // lower case; empty before the first section
    std::string key;      // lower case
    // Trimmed and without one pair of double quotes around it; may be empty.
    std::string value;
    int line = 0;
};

std::vector<Setting> settings_of(std::string_view text)
{
    // Settings stay in the order of the file, and a repeated key stays as a second entry for the
    // readers to deal with.
    std::vector<Setting> settings;
    std::string section;
    for_each_line(text, [&](std::string_view line, int number) {
        if (line.empty() || line[0] == ';' || line[0] == '#')
            return;
        if (line.starts_with('[') && line.ends_with(']')) {
            section = platform::ascii_lower(trimmed(line.substr(1, line.size() - 2)));
            return;
        }
        // The first '=' ends the key, so a file name may hold others. A line without one is
        // dropped without a message.
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            return;
        std::string_view value = trimmed(line.substr(equals + 1));
        // The size test keeps a single quote mark from being taken for both ends.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        settings.push_back(
            {section, platform::ascii_lower(trimmed(line.substr(0, equals))), std::string(value), number});
    });
    return settings;
}

std::optional<int> number_of(std::string_view text)
{
    text = trimmed(text);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text has to be a decimal number: "12x", "+1", an empty text and a number too big
    // for int all give nothing. A minus sign is accepted, so callers test the range themselves.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// "fdd_02_fn" as {"fdd", 2, "fn"}: a drive's key of an 86Box machine file.
struct DriveKey {
    // This and `field` are views into the key that was parsed, which has to outlive them.
    std::string_view kind;
    int number = 0;
    std::string_view field;
};

std::optional<DriveKey> drive_key(std::string_view key)
{
    // The layout is fixed by position: three characters, '_', two digits, '_' and at least one
    // more. "hdd_01_ide_channel" gives "hdd", 1 and "ide_channel"; PCem's "hdd_fn" is too short.
    if (key.size() < 8 || key[3] != '_' || key[6] != '_')
        return std::nullopt;
    const std::optional<int> number = number_of(key.substr(4, 2));
    // Drives count from 1, so "fdd_00_fn" is not taken for a drive.
    if (!number || *number < 1)
        return std::nullopt;
    return DriveKey{key.substr(0, 3), *number, key.substr(7)};
}

std::string at_line(int line) { return "line " + std::to_string(line) + ": "; }

// Gathers what several settings say about one hard disk. `file` stays empty until a setting names
// the image.
struct BoxDisk {
    int number = 0;
    std::string file;
    int line = 0;
    bool scsi = false;
    std::optional<int> place;  // on its bus
    bool write_protected = false;
};

// A setting that is on: a number other than 0.
bool set(std::string_view value)
{
    const std::optional<int> number = number_of(value);
    // Text that is no number counts as off.
    return number && *number != 0;
}

// "SECTORS, HEADS, CYLINDERS, WP, BUS": WP set mounts the disk read-only.
bool write_protected_disk(std::string_view parameters)
{
    // Drops three fields to reach the fourth. From "63, 16, 1024, 1, ide" the loop leaves " 1,
    // ide", and the part before the next comma is on. With fewer than three commas the disk is not
    // protected.
    for (int field = 0; field < 3; ++field) {
        const std::size_t comma = parameters.find(',');
        if (comma == std::string_view::npos)
            return false;
        parameters.remove_prefix(comma + 1);
    }
    return set(parameters.substr(0, parameters.find(',')));
}

// Where a disk sits on its bus, as one number in the BIOS's order: IDE
// "CHANNEL:DEVICE", SCSI "BUS:ID", or a plain channel or ID.
std::optional<int> bus_place(std::string_view value)
{
    const std::size_t colon = value.find(':');
    if (colon == std::string_view::npos)
        return number_of(value);
    const std::optional<int> high = number_of(value.substr(0, colon));
    const std::optional<int> low = number_of(value.substr(colon + 1));
    if (!high || !low)
        return std::nullopt;
    // The factor lets the first part decide and the second break ties, as long as the second stays
    // below 64: "0:1" is 1 and "1:0" is 64.
    return *high * 64 + *low;
}

// The image of a CD-ROM, ZIP or magneto-optical drive: "cdrom_01_image_path",
// "zip_01_fn", "mo_01_fn".
bool removable_image_key(std::string_view key)
{
    const bool removable = key.starts_with("cdrom_") || key.starts_with("zip_") || key.starts_with("mo_");
    return removable && (key.ends_with("_image_path") || key.ends_with("_fn"));
}

MachineConf read_86box(const std::vector<Setting>& settings)
{
    MachineConf conf{"86Box", {}, {}, {}};
    std::vector<MachineDisk> floppies;
    std::vector<int> absent_floppies;
    std::vector<int> protected_floppies;
    std::vector<BoxDisk> disks;
    const auto disk = [&](int number) -> BoxDisk& {
        // Finds the disk of this number or adds an empty one, so the settings may come in any
        // order. Adding can move the vector's elements, so a returned reference holds only until a
        // call that adds a disk; the code below asks again for each field.
        for (BoxDisk& known : disks)
            if (known.number == number)
                return known;
        return disks.emplace_back(BoxDisk{number, {}, 0, false, std::nullopt, false});
    };
    for (const Setting& setting : settings) {
        if (removable_image_key(setting.key) && !setting.value.empty()) {
            conf.notes.push_back(at_line(setting.line) + "a removable drive's image (" + setting.key +
                                 ") is left out; only floppy and hard-disk images are used");
            continue;
        }
        const std::optional<DriveKey> key = drive_key(setting.key);
        if (!key)
            continue;
        if (key->kind == "fdd" && key->field == "fn" && !setting.value.empty())
            floppies.push_back({key->number, setting.value, setting.line});
        else if (key->kind == "fdd" && key->field == "type" && platform::ascii_lower(setting.value) == "none")
            absent_floppies.push_back(key->number);
        else if (key->kind == "fdd" && key->field == "writeprot" && set(setting.value))
            protected_floppies.push_back(key->number);
        else if (key->kind == "hdd" && key->field == "fn" && !setting.value.empty())
            disk(key->number).file = setting.value, disk(key->number).line = setting.line;
        else if (key->kind == "hdd" && key->field == "parameters") {
            // The bus is found by looking for "scsi" anywhere in the value, in any case, not by
            // counting fields.
            disk(key->number).scsi = platform::ascii_lower(setting.value).find("scsi") != std::string::npos;
            disk(key->number).write_protected = write_protected_disk(setting.value);
        } else if (key->kind == "hdd" && key->field.ends_with("_channel"))
            disk(key->number).place = bus_place(setting.value);
        else if (key->kind == "hdd" && (key->field == "scsi_id" || key->field == "scsi_location"))
            disk(key->number).place = bus_place(setting.value);
    }
    std::sort(floppies.begin(), floppies.end(),
              [](const MachineDisk& a, const MachineDisk& b) { return a.drive < b.drive; });
    for (MachineDisk& floppy : floppies) {
        // Protection and type are looked up only here, when each setting has been seen.
        floppy.write_protected = std::find(protected_floppies.begin(), protected_floppies.end(), floppy.drive) !=
                                 protected_floppies.end();
        if (std::find(absent_floppies.begin(), absent_floppies.end(), floppy.drive) != absent_floppies.end())
            conf.notes.push_back(at_line(floppy.line) + "floppy drive " + std::to_string(floppy.drive) +
                                 " is none (its type), so its image is left out");
        else
            conf.floppies.push_back(std::move(floppy));
    }
    // Any of the hdd settings handled above adds a disk, even when no image is named. Such disks
    // have to go before the numbering, or they would use up a place.
    std::erase_if(disks, [](const BoxDisk& known) { return known.file.empty(); });
    std::sort(disks.begin(), disks.end(), [](const BoxDisk& a, const BoxDisk& b) {
        // Orders by bus, place and number in turn. False sorts before true, so disks that are not
        // SCSI come first. A disk without a readable place counts as 1048576, which puts it behind
        // the usual places of its bus.
        return std::tuple(a.scsi, a.place.value_or(1 << 20), a.number) <
               std::tuple(b.scsi, b.place.value_or(1 << 20), b.number);
    });
    // Disks are numbered afresh from 1 by their place in the sorted list: a machine with only
    // hdd_03 has hard disk 1.
    for (const BoxDisk& known : disks)
        conf.hard_disks.push_back(
            {static_cast<int>(conf.hard_disks.size()) + 1, known.file, known.line, known.write_protected});
    return conf;
}

// PCem's IDE drives in the order of their channels.
constexpr std::array<std::string_view, 7> pcem_hard_disks = {"hdc_fn", "hdd_fn", "hde_fn", "hdf_fn",
                                                               "hdg_fn", "hdh_fn", "hdi_fn"};

MachineConf read_pcem(const std::vector<Setting>& settings)
{
    MachineConf conf{"PCem", {}, {}, {}};
    // One slot for each channel, null where no image is named. The pointers lead into `settings`,
    // which must not change while they are in use. When a key is repeated, the later setting takes
    // the slot.
    std::array<const Setting*, pcem_hard_disks.size()> disks{};
    std::vector<int> other_channels;  // a CD-ROM's or ZIP drive's
    std::array<bool, 2> protected_floppies{};
    for (const Setting& setting : settings) {
        // Only keys above the first section heading count.
        if (!setting.section.empty())
            continue;
        if ((setting.key == "disc_a" || setting.key == "disc_b") && !setting.value.empty())
            conf.floppies.push_back({setting.key == "disc_a" ? 1 : 2, setting.value, setting.line});
        if (setting.key == "disc_a_writeprot" || setting.key == "disc_b_writeprot")
            protected_floppies[setting.key == "disc_a_writeprot" ? 0 : 1] = set(setting.value);
        if (setting.key == "cdrom_channel" || setting.key == "zip_channel")
            if (const std::optional<int> channel = number_of(setting.value))
                other_channels.push_back(*channel);
        // The position in the table is the channel number: "hdc_fn" is 0 and "hde_fn" is 2.
        const auto slot = std::find(pcem_hard_disks.begin(), pcem_hard_disks.end(), setting.key);
        if (slot != pcem_hard_disks.end() && !setting.value.empty())
            disks[static_cast<std::size_t>(slot - pcem_hard_disks.begin())] = &setting;
    }
    std::sort(conf.floppies.begin(), conf.floppies.end(),
              [](const MachineDisk& a, const MachineDisk& b) { return a.drive < b.drive; });
    // Waits for the end of the loop because the protection may be set below the image. `drive` is
    // 1 or 2 here, so the index stays in range.
    for (MachineDisk& floppy : conf.floppies)
        floppy.write_protected = protected_floppies[static_cast<std::size_t>(floppy.drive - 1)];
    for (std::size_t channel = 0; channel < disks.size(); ++channel) {
        const Setting* setting = disks[channel];
        if (!setting)
            continue;
        // With cdrom_channel = 2, an image under "hde_fn" is passed over.
        if (std::find(other_channels.begin(), other_channels.end(), static_cast<int>(channel)) !=
            other_channels.end()) {
            conf.notes.push_back(at_line(setting->line) + "the channel of " + setting->key +
                                 " holds a CD-ROM or ZIP drive, so its image is left out");
            continue;
        }
        // Numbers follow the images that are kept, not the channels: images on channels 0 and 2
        // become hard disks 1 and 2.
        conf.hard_disks.push_back({static_cast<int>(conf.hard_disks.size()) + 1, setting->value,
                                   setting->line});
    }
    return conf;
}

bool is_86box(const std::vector<Setting>& settings)
{
    // One key of the right shape is enough, in any section and even with an empty value.
    return std::any_of(settings.begin(), settings.end(), [](const Setting& setting) {
        const std::optional<DriveKey> key = drive_key(setting.key);
        return key && (key->kind == "fdd" || key->kind == "hdd");
    });
}

bool is_pcem(const std::vector<Setting>& settings)
{
    return std::any_of(settings.begin(), settings.end(), [](const Setting& setting) {
        // An empty value counts here as well, so a machine with no image in its drives is still
        // recognised and gives an empty list, not a refusal.
        return setting.section.empty() &&
               (setting.key == "disc_a" || setting.key == "disc_b" ||
                std::find(pcem_hard_disks.begin(), pcem_hard_disks.end(), setting.key) != pcem_hard_disks.end());
    });
}

}  // namespace

std::optional<MachineConf> read_machine_conf(std::string_view text)
{
    const std::vector<Setting> settings = settings_of(text);
    // 86Box is tried first. PCem's keys do not fit the shape drive_key asks for, so they alone
    // never lead to the 86Box reader.
    if (is_86box(settings))
        return read_86box(settings);
    if (is_pcem(settings))
        return read_pcem(settings);
    return std::nullopt;
}

}  // namespace zuz::frontend
