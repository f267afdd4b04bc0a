// The user's choices, one record for the whole run, and its file
// radoviviv.set in the DOS directory current at start: 17 lines, one value
// each, in a fixed order. Texts never hold white space, since the reader takes a text
// up to the next white space; the two flags are stored as the bytes 0x00 and
// 0x01 themselves. The file does not hold the device's name and driver: they
// follow from its code through the catalogue.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/dos/dos.h"
#include "state/fixed_text.h"

namespace zuz {

struct Session;

struct InstallSettings {
    FixedText<200> zuz_path;
    std::int16_t device_code = 0;
    FixedText<40> device_name;
    FixedText<10> driver_name;
    FixedText<200> port;
    FixedText<10> orientation;
    FixedText<3> paper_size;
    std::int16_t pen_count = 0;
    FixedText<4> pens;
    FixedText<4> form_feed;
    FixedText<4> xon_xoff;
    FixedText<5> parity_name;
    std::int16_t baud_rate = 0;
    char parity = '\0';
    std::int16_t data_bits = 0;
    std::int16_t stop_bits = 0;
    char config_drive = '\0';
    std::uint8_t port_is_file = 0;
    std::uint8_t port_is_serial = 0;
};

inline constexpr const char* settings_file_name = "radoviviv.set";

// The values of a first run, the device's name and driver included.
InstallSettings default_settings();

// Sets the code, name and driver of the catalogue entry for `device_code`;
// a code without an entry falls back to the default device.
void set_device_from_catalogue(InstallSettings& settings, int device_code);

// Reads the values of a settings file in its order from `next_byte`, which
// gives the file's bytes as text mode reads them and -1 at the end. Values
// after the end of the file, or from a number that cannot be read on, keep
// their defaults; a text longer than its field is cut to fit, and one that
// reads as empty (a zero byte first) takes its default, so that saving and
// loading again gives the same values. The device's name and driver are
// looked up from the code.
InstallSettings parse_settings(const std::function<int()>& next_byte);

// The file's 17 lines, each ended by "\n" (text mode writes it as CR LF).
std::string format_settings(const InstallSettings& settings);

// Fills the record from radoviviv.set in the current directory, or with the
// defaults without one, and notes that file's full path in the session:
// the settings are saved there, where a first run would have read them.
// Returns how reading the file went: none when it was read whole; otherwise
// the defaults are in the record. A file that is there but could not be
// opened or read to its end is noted in the session
// (settings_for_unreadable_file), so that it is not written over unasked.
platform::DosError load_settings(Session& session);
// Whether the settings are to be written at the end of the run: always,
// except when radoviviv.set could not be read and no setting has changed.
bool settings_to_be_saved(const Session& session);
// Writes the record to the settings file noted by load_settings (without
// one, radoviviv.set in the current directory). Returns none when the file is in
// place; otherwise an older file is as it was. Telling the user is the
// caller's business.
platform::DosError save_settings(Session& session);

}  // namespace zuz
