/*
 * Checks the device catalogue through its two ways in: device_class_entries, which lists a class,
 * and lookup_device, which finds one entry by code. Tests that walk the table of class shapes make
 * counts, code ranges and both ways in agree, while others compare chosen entries with literal
 * texts. The remaining ones probe the edges, such as class numbers and codes just outside the
 * ranges and the blank entries at the base codes. The tests share only the constant table, so they
 * can run in any order.
 */
#include "catalogue/catalogue.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <string_view>

namespace zuz {
namespace {

// device_count leaves out the blank entry at base_code, so the codes of a class run from base_code
// to base_code + device_count, both included.
struct ClassShape {
    int class_number;
    int base_code;
    std::size_t device_count;
};
// This gives the codes 101 to 121, 201 to 264 and 301 to 306, 91 devices in all.
constexpr ClassShape classes[] = {{1, 100, 21}, {2, 200, 64}, {3, 300, 6}};

TEST(Catalogue, EachClassIsABlankEntryThenItsDevicesByCode)
{
    for (const ClassShape& shape : classes) {
        SCOPED_TRACE(shape.class_number);
        const std::span<const DeviceEntry> entries = device_class_entries(shape.class_number);
        // An assertion, not an expectation, because entries[0] is read next and must not be
        // touched in an empty span.
        ASSERT_EQ(entries.size(), shape.device_count + 1);
        EXPECT_TRUE(entries[0].display_name.empty());
        EXPECT_TRUE(entries[0].driver_name.empty());
        for (std::size_t position = 0; position < entries.size(); ++position) {
            // The position is the code less the base: position 19 of class 2 must hold 219.
            EXPECT_EQ(entries[position].device_code, shape.base_code + static_cast<int>(position));
            if (position > 0) {
                EXPECT_FALSE(entries[position].display_name.empty()) << entries[position].device_code;
            }
        }
    }
}

TEST(Catalogue, EveryCodeLooksUpItsOwnEntry)
{
    for (const ClassShape& shape : classes)
        for (const DeviceEntry& entry : device_class_entries(shape.class_number)) {
            SCOPED_TRACE(entry.device_code);
            const std::optional<DeviceEntry> found = lookup_device(entry.device_code);
            // The optional is dereferenced below, so a missing entry has to end the test here.
            ASSERT_TRUE(found.has_value());
            EXPECT_EQ(found->device_code, entry.device_code);
            EXPECT_EQ(found->display_name, entry.display_name);
            EXPECT_EQ(found->driver_name, entry.driver_name);
        }
}

// A few entries as the lists show them: the first and last of each class,
// the default device, both ends of the printers' first page, the device
// without a driver, and the plotter of the typical installation.
TEST(Catalogue, SpotEntries)
{
    const DeviceEntry spots[] = {
        {"Calcomp ColorMaster", "CLRMSTR", 101},
        {"Epson LQ 2500 Color Printer", "EPSONLQC", 105},
        {"HP PaintJet (90 dpi)", "HPPJ90", 110},
        {"IBM Colorjet Printer", "", 112},
        {"QMS ColorGraphix 100 Printer", "CGCGI", 117},
        {"Xerox 4020 Color Printer", "DIAB150", 121},
        {"Amdek Amplot II", "AMPLOT", 201},
        {"Hewlett Packard 7475A", "HPGLPLTR", 219},
        {"IBM 7375 Model 2", "HPGLPLTR", 252},
        {"Versatec Versacolor", "VERSATEC", 264},
        {"Bell & Howell CDI-IV", "BELLHOWL", 301},
        {"SCODL file format", "MTXSCODL", 306},
    };
    for (const DeviceEntry& spot : spots) {
        SCOPED_TRACE(spot.device_code);
        const std::optional<DeviceEntry> entry = lookup_device(spot.device_code);
        ASSERT_TRUE(entry.has_value());
        EXPECT_EQ(entry->display_name, spot.display_name);
        EXPECT_EQ(entry->driver_name, spot.driver_name);
    }
}

// Devices of a family share one driver file; only one device has none.
TEST(Catalogue, SharedDriversAndTheOneDeviceWithout)
{
    std::map<std::string_view, std::set<int>> users;
    // subspan(1) leaves out the blank entry of each class; its empty driver name would otherwise
    // put 100, 200 and 300 beside the one device without a driver.
    for (const ClassShape& shape : classes)
        for (const DeviceEntry& entry : device_class_entries(shape.class_number).subspan(1))
            users[entry.driver_name].insert(entry.device_code);
    // These comparisons are exact, so one more or one fewer user of the driver fails them.
    EXPECT_EQ(users[""], std::set<int>{112});
    EXPECT_EQ(users["CLRMSTR"], (std::set<int>{101, 102}));
    EXPECT_EQ(users["BELLHOWL"], (std::set<int>{301, 305}));
    EXPECT_EQ(users["OKID92"], (std::set<int>{115, 116}));
    for (int code = 202; code <= 215; ++code)
        EXPECT_TRUE(users["CALPLOT"].count(code)) << code;
    // Membership only, since this driver has more users, 219 and 252 among them. 108 belongs to
    // class 1 and 216 to class 2, so a driver may serve devices of several classes.
    EXPECT_TRUE(users["HPGLPLTR"].count(108));
    EXPECT_TRUE(users["HPGLPLTR"].count(216));
}

TEST(Catalogue, OtherClassNumbersHaveNoEntries)
{
    for (int class_number : {-1, 0, 4, 100})
        EXPECT_TRUE(device_class_entries(class_number).empty()) << class_number;
}

TEST(Catalogue, BaseCodesGiveTheBlankEntry)
{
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
    // 99 and 122, 199 and 265, 299 and 307 stand directly outside the three ranges. -105, 405 and
    // 1105 end in a valid position but have no class, so they would be found if the hundreds were
    // not checked. The outermost two are the limits of a 16-bit integer.
    for (int code : {-32768, -105, -1, 0, 5, 99, 122, 150, 199, 265, 299, 307, 399, 400, 405,
                     1105, 32767})
        EXPECT_FALSE(lookup_device(code).has_value()) << code;
}

TEST(Catalogue, TextsFitTheSettingsFields)
{
    std::set<int> codes;
    for (const ClassShape& shape : classes)
        for (const DeviceEntry& entry : device_class_entries(shape.class_number)) {
            // Both limits count characters without a terminator; 8 is also the longest DOS file
            // name before its extension.
            EXPECT_LE(entry.display_name.size(), 33u) << entry.device_code;
            EXPECT_LE(entry.driver_name.size(), 8u) << entry.device_code;
            // insert reports false for a code already seen, and the set spans all classes, so a
            // code may not recur in another class either.
            EXPECT_TRUE(codes.insert(entry.device_code).second) << entry.device_code;
        }
}

}  // namespace
}  // namespace zuz
