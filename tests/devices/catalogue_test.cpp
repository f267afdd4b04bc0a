/*
 * Checks the device catalogue, by single code and by whole class, against a full list written out
 * below. Codes are 100 times the class number plus the position in the class, and position 0 holds
 * a blank entry under the base code. Both ways of access are held against the same table, so a
 * device that is renumbered, renamed or moved has to change here too. The later tests probe the
 * edges: classes and codes that must give nothing, text lengths and unique codes.
 */
#include "devices/catalogue.h"

#include <gtest/gtest.h>

#include <set>
#include <string_view>

namespace zuz {
namespace {

// The driver name may be empty: device 112 has a display name but no driver, and the lookup must
// still find it.
struct Expected {
    int code;
    std::string_view display_name;
    std::string_view driver_name;
};

// Every device in the order the list pages show it.
constexpr Expected every_device[] = {
    {101, "Calcomp ColorMaster", "CLRMSTR"},
    {102, "Calcomp PlotMaster", "CLRMSTR"},
    {103, "Epson EX-1000 Color Printer", "EPEX1000"},
    {104, "Epson EX-800 Color Printer", "EPEX800"},
    {105, "Epson LQ 2500 Color Printer", "EPSONLQC"},
    {106, "Epson LQ 2550 Color Printer", "EPSONLQC"},
    {107, "Genicom Multicolor", "GENCOL"},
    {108, "Howtec PixelMaster (HPGL)", "HPGLPLTR"},
    {109, "HP PaintJet (180 dpi)", "HPPJ180"},
    {110, "HP PaintJet (90 dpi)", "HPPJ90"},
    {111, "IBM Color Graphics Printer", "IBMPRCOL"},
    {112, "IBM Colorjet Printer", ""},
    {113, "NEC P5 Color Printer", "NECP5XL"},
    {114, "Okidata 290 Color Printer", "OKID290"},
    {115, "Okidata 292 Color Printer", "OKID92"},
    {116, "Okidata 293 Color Printer", "OKID92"},
    {117, "QMS ColorGraphix 100 Printer", "CGCGI"},
    {118, "Tektronic 4695 Color Printer", "TEK4695"},
    {119, "Tektronic 4696 Color Printer", "TEK4695"},
    {120, "Xerox Diablo C150 Color Printer", "DIAB150"},
    {121, "Xerox 4020 Color Printer", "DIAB150"},
    {201, "Amdek Amplot II", "AMPLOT"},
    {202, "Calcomp 945", "CALPLOT"},
    {203, "Calcomp 945A", "CALPLOT"},
    {204, "Calcomp 965", "CALPLOT"},
    {205, "Calcomp 965A", "CALPLOT"},
    {206, "Calcomp 1042", "CALPLOT"},
    {207, "Calcomp 1042GT", "CALPLOT"},
    {208, "Calcomp 1043", "CALPLOT"},
    {209, "Calcomp 1043GT", "CALPLOT"},
    {210, "Calcomp 1044", "CALPLOT"},
    {211, "Calcomp 1044GT", "CALPLOT"},
    {212, "Calcomp 1073", "CALPLOT"},
    {213, "Calcomp 1075", "CALPLOT"},
    {214, "Calcomp 1076", "CALPLOT"},
    {215, "Calcomp 1077", "CALPLOT"},
    {216, "Hewlett Packard 7220A", "HPGLPLTR"},
    {217, "Hewlett Packard 7440A ColorPro", "HPGLPLTR"},
    {218, "Hewlett Packard 7470A", "HPGLPLTR"},
    {219, "Hewlett Packard 7475A", "HPGLPLTR"},
    {220, "Hewlett Packard 7550A", "HPGLPLTR"},
    {221, "Hewlett Packard 7570A DraftPro", "HPGLPLTR"},
    {222, "Hewlett Packard 7575A", "HPGLPLTR"},
    {223, "Hewlett Packard 7576A", "HPGLPLTR"},
    {224, "Hewlett Packard 7580B", "HPGLPLTR"},
    {225, "Hewlett Packard 7585B", "HPGLPLTR"},
    {226, "Hewlett Packard 7586B", "HPGLPLTR"},
    {227, "Hewlett Packard 7595A DraftMaster", "HPGLPLTR"},
    {228, "Hewlett Packard 7596A DraftMaster", "HPGLPLTR"},
    {229, "Houston Instruments DMP-29", "HIPLOTTR"},
    {230, "Houston Instruments DMP-40", "HIPLOTTR"},
    {231, "Houston Instruments DMP-41", "HIPLOTTR"},
    {232, "Houston Instruments DMP-42", "HIPLOTTR"},
    {233, "Houston Instruments DMP-51", "HIPLOTTR"},
    {234, "Houston Instruments DMP-51MP", "HIPLOTTR"},
    {235, "Houston Instruments DMP-52", "HIPLOTTR"},
    {236, "Houston Instruments DMP-52MP", "HIPLOTTR"},
    {237, "Houston Instruments DMP-56", "HIPLOTTR"},
    {238, "Houston Instruments DMP-61", "HIPLOTTR"},
    {239, "Houston Instruments DMP-62", "HIPLOTTR"},
    {240, "Houston Instruments CPS-19/DMPL", "HIPLOTTR"},
    {241, "Houston Instruments PC595", "HIPLOTTR"},
    {242, "Houston Instruments PC695A", "HIPLOTTR"},
    {243, "IBM 6180", "HPGLPLTR"},
    {244, "IBM 6182", "HPGLPLTR"},
    {245, "IBM 6184", "HPGLPLTR"},
    {246, "IBM 6186", "HPGLPLTR"},
    {247, "IBM 7370", "HPGLPLTR"},
    {248, "IBM 7371", "HPGLPLTR"},
    {249, "IBM 7372", "HPGLPLTR"},
    {250, "IBM 7374", "HPGLPLTR"},
    {251, "IBM 7375 Model 1", "HPGLPLTR"},
    {252, "IBM 7375 Model 2", "HPGLPLTR"},
    {253, "Nicoleta Zeta 8", "ZETA8"},
    {254, "Roland DG 980", "ROLAND"},
    {255, "Roland DG 990", "ROLAND"},
    {256, "Roland DG 2000", "ROLAND"},
    {257, "Roland DG 3300", "ROLAND"},
    {258, "Strobe Plotter Model 100", "STROBE"},
    {259, "Strobe Plotter Model 200", "STROBE"},
    {260, "Strobe Plotter Model 300", "STROBE"},
    {261, "Versatec V-80", "VERSATEC"},
    {262, "Versatec C2552", "VERSATEC"},
    {263, "Versatec C2558", "VERSATEC"},
    {264, "Versatec Versacolor", "VERSATEC"},
    {301, "Bell & Howell CDI-IV", "BELLHOWL"},
    {302, "Calcomp Samurai", "SAMURAI"},
    {303, "Magi Slide System", "MAGI"},
    {304, "Polaroid Palette", "PALETTE"},
    {305, "Polaroid Turbo Palette", "BELLHOWL"},
    {306, "SCODL file format", "MTXSCODL"},
};

TEST(Catalogue, EveryCodeLooksUpItsOwnEntry)
{
    for (const Expected& device : every_device) {
        SCOPED_TRACE(device.code);
        const std::optional<DeviceEntry> entry = lookup_device(device.code);
        // Stops at the first code without an entry, because reading through an empty optional is
        // undefined. Devices after it are then not checked in that run.
        ASSERT_TRUE(entry.has_value());
        EXPECT_EQ(entry->device_code, device.code);
        EXPECT_EQ(entry->display_name, device.display_name);
        EXPECT_EQ(entry->driver_name, device.driver_name);
    }
}

TEST(Catalogue, ClassesHoldTheirDevicesInListOrderAfterABlankEntry)
{
    struct ClassCase {
        int class_number;
        int base_code;
        std::size_t device_count;
    };
    // The counts leave out the blank entries and must add up to the length of the table, 21 + 64 +
    // 6 = 91. A new device needs a row there and a higher count here.
    constexpr ClassCase classes[] = {{1, 100, 21}, {2, 200, 64}, {3, 300, 6}};

    // Not set back between classes: it stands at 21 when plotter 201 is due, at 85 for 301 and at
    // 91 after the last device.
    std::size_t next = 0;
    for (const ClassCase& device_class : classes) {
        SCOPED_TRACE(device_class.class_number);
        const std::span<const DeviceEntry> entries = device_class_entries(device_class.class_number);
        // Has to stop on failure: entry 0 is read next, and a class of the wrong length would
        // shift next against the table for the classes that follow.
        ASSERT_EQ(entries.size(), device_class.device_count + 1);
        EXPECT_EQ(entries[0].device_code, device_class.base_code);
        EXPECT_TRUE(entries[0].display_name.empty());
        EXPECT_TRUE(entries[0].driver_name.empty());
        for (std::size_t position = 1; position < entries.size(); ++position, ++next) {
            // If the counts are raised without new rows in the table, this ends the test before it
            // reads past the table's end.
            ASSERT_LT(next, std::size(every_device));
            EXPECT_EQ(entries[position].device_code, every_device[next].code);
            EXPECT_EQ(entries[position].display_name, every_device[next].display_name);
        }
    }
    EXPECT_EQ(next, std::size(every_device));
}

TEST(Catalogue, OtherClassNumbersHaveNoEntries)
{
    for (int class_number : {-1, 0, 4, 100})
        EXPECT_TRUE(device_class_entries(class_number).empty()) << class_number;
}

TEST(Catalogue, BaseCodesGiveTheBlankEntry)
{
    // A base code is found, unlike a code past the end of its class: 100 is position 0 of class 1.
    // Finding an entry is therefore no proof of a real device; its name may be empty.
    for (int code : {100, 200, 300}) {
        SCOPED_TRACE(code);
        const std::optional<DeviceEntry> entry = lookup_device(code);
        ASSERT_TRUE(entry.has_value());
        EXPECT_EQ(entry->device_code, code);
        EXPECT_EQ(entry->display_name, "");
        EXPECT_EQ(entry->driver_name, "");
    }
}

TEST(Catalogue, CodesOutsideTheClassesHaveNoEntry)
{
    // 122, 265 and 307 come right after the last device of a class, 99 and 199 right before a base
    // code. 405, 1105 and -105 end like the valid 105 but belong to no class, so the last two
    // digits alone must not decide. The outermost values are the limits of a signed 16-bit number.
    for (int code : {-32768, -105, -1, 0, 5, 99, 122, 150, 199, 265, 299, 307, 399, 400, 405,
                     1105, 32767})
        EXPECT_FALSE(lookup_device(code).has_value()) << code;
}

TEST(Catalogue, TextsFitTheSettingsFields)
{
    std::set<int> codes;
    for (int class_number = 1; class_number <= 3; ++class_number)
        for (const DeviceEntry& entry : device_class_entries(class_number)) {
            // The longest names fill the limit exactly: "Hewlett Packard 7596A DraftMaster" has 16
            // + 6 + 11 = 33 characters.
            EXPECT_LE(entry.display_name.size(), 33u) << entry.device_code;
            EXPECT_LE(entry.driver_name.size(), 8u) << entry.device_code;
            // The insertion reports false for a code already in the set, so a duplicate is caught
            // across classes as well. The blank entries count too, with 100, 200 and 300.
            EXPECT_TRUE(codes.insert(entry.device_code).second) << entry.device_code;
        }
}

}  // namespace
}  // namespace zuz
