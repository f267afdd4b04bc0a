// The user's choices, one record for the whole run, and its file
// radoviviv.set in the current DOS directory.
#pragma once

#include <cstdint>

#include "shell/fixed_text.h"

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

// Fills the record from radoviviv.set, or with the defaults without one.
void load_settings(Session& session);
// Writes the record to radoviviv.set.
void save_settings(Session& session);

}  // namespace zuz
