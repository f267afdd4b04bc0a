/*
 * Drives the colour device form with queued keystrokes and checks what it shows, what it stores
 * and which keys it ignores. A test queues its keys first and then runs the form, which takes them
 * until a leaving key ends it; the settings in the session carry the result. To see the screen in
 * the middle of a run, a look is queued between two keys. The last tests cover the text of the
 * port row and one complete run from the first key to the saved file.
 */
#include "devices/color_device_form.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "files/drive_check.h"
#include "state/session.h"
#include "support/screen_look.h"
#include "support/test_session.h"

namespace zuz {
namespace {

using namespace testing;

// Runs the form on the typed keys, as the main menu would; every key must be
// used up by the time the form is left.
void run_form(TestSession& t)
{
    // The settings are reset here, so values a test puts in beforehand are lost. A test that needs
    // other settings has to call the form itself, as the one with the long port does.
    install_critical_error_handler(t.session);
    t.session.settings = default_settings();
    select_color_device(t.session);
    EXPECT_FALSE(t.console.keys_left()) << "the form ended before all keys were taken";
}

// The four page settings in one line: orientation, paper size, pens with
// their count, form feed.
std::string page_settings(const InstallSettings& s)
{
    // The last slash is the separator: six pens give "6/6", while no pen choice gives "N/A/0", the
    // text N/A with a count of 0.
    return std::string(s.orientation) + " " + std::string(s.paper_size) + " " + std::string(s.pens) + "/" +
           std::to_string(s.pen_count) + " " + std::string(s.form_feed);
}

TEST(ColorDeviceForm, shows_the_defaults_with_its_hotkeys_bright)
{
    TestSession t;
    std::vector<Seen> seen;
    look(t, seen);
    t.console.type("0");
    run_form(t);
    ASSERT_EQ(seen.size(), 1u);
    // Rows and columns count from 1, and each bright range includes both ends. The value starts at
    // column 40, so the 27 characters of the device name fill 40 to 66. Where the first letter
    // serves another item, a later one is the hotkey: Port has the P, so Paper Size is bright at
    // 15, its S, and Pens at 10, its e.
    const ExpectedRow rows[] = {
        {1, padded("Select Color Device"), bright_at({{1, 19}})},
        {2, padded(""), bright_at({})},
        {4, at_column(40, "    1 - Name", "Epson LQ 2500 Color Printer"), bright_at({{5, 5}, {9, 9}, {40, 66}})},
        {6, at_column(40, "    2 - Port", "LPT1:"), bright_at({{5, 5}, {9, 9}, {40, 44}})},
        {8, at_column(40, "    3 - Orientation", "LANDSCAPE"), bright_at({{5, 5}, {9, 9}, {40, 48}})},
        {10, at_column(40, "    4 - Paper Size", "A"), bright_at({{5, 5}, {15, 15}, {40, 40}})},
        {12, at_column(40, "    5 - Pens", "N/A"), bright_at({{5, 5}, {10, 10}, {40, 42}})},
        {14, at_column(40, "    6 - Form Feed", "ON"), bright_at({{5, 5}, {9, 9}, {40, 41}})},
        {15, padded(""), bright_at({})},
        {25, padded("Selection: 0"), bright_at({{1, 12}})},
    };
    expect_rows(seen[0], rows);
    EXPECT_EQ(seen[0].cursor_column, 12);
}

TEST(ColorDeviceForm, each_choice_line_shows_its_marks_and_parks_the_cursor)
{
    // The cursor rests on the closing 0, the choice that keeps the value. A letter is bright only
    // where it is a key: Paper Size marks just its digits, since both choices begin with A, and
    // OFF marks its F because O already means ON.
    const struct {
        std::string_view item;
        ExpectedRow status_line;
        int cursor_column;
    } lines[] = {
        {"3", {25, padded("Orientation: 1 LANDSCAPE; 2 PORTRAIT: 0"), bright_at({{1, 12}, {14, 16}, {27, 29}, {39, 39}})},
         39},
        {"4", {25, padded("Paper Size: 1 A; 2 A4: 0"), bright_at({{1, 11}, {13, 13}, {18, 18}, {24, 24}})}, 24},
        {"5", {25, padded("Pens: 1; 2; 3; 4; 5; 6; 7; 8; 9 N/A 0"),
         bright_at({{1, 5}, {7, 7}, {10, 10}, {13, 13}, {16, 16}, {19, 19}, {22, 22}, {25, 25}, {28, 28},
                    {31, 33}, {37, 37}})},
         37},
        {"6", {25, padded("Form Feed: 1 ON; 2 OFF; 3 N/A: 0"),
         bright_at({{1, 10}, {12, 14}, {18, 18}, {21, 21}, {25, 27}, {32, 32}})}, 32},
    };
    for (const auto& line : lines) {
        SCOPED_TRACE(line.item);
        TestSession t;
        std::vector<Seen> seen;
        t.console.type(line.item);
        look(t, seen);
        // The first 0 closes the choice line, the second leaves the form.
        t.console.type("00");
        run_form(t);
        ASSERT_EQ(seen.size(), 1u);
        expect_rows(seen[0], {&line.status_line, 1});
        EXPECT_EQ(seen[0].cursor_column, line.cursor_column);
        EXPECT_EQ(seen[0].row(4), at_column(40, "    1 - Name", "Epson LQ 2500 Color Printer"));
    }
}

TEST(ColorDeviceForm, choice_line_keys_store_their_values)
{
    const std::string defaults = "LANDSCAPE A N/A/0 ON";
    // The item key opens a choice line and the next valid key stores a value and closes it; other
    // keys are passed over. In "3N9<Esc><Up>2" the 3 opens Orientation, four keys do nothing and 2
    // picks PORTRAIT. Cases with two picks, such as "5659", show that 9 also takes the count from
    // 6 back to 0.
    const struct {
        std::string_view typed;  // the form is left with 0 afterwards
        std::string_view settings;
    } cases[] = {
        {"3p", "PORTRAIT A N/A/0 ON"},
        {"32", "PORTRAIT A N/A/0 ON"},
        {"o2O1", "LANDSCAPE A N/A/0 ON"},
        {"32oL", "LANDSCAPE A N/A/0 ON"},
        {"3N9<Esc><Up>2", "PORTRAIT A N/A/0 ON"},
        {"42", "LANDSCAPE A4 N/A/0 ON"},
        {"4Aa2", "LANDSCAPE A4 N/A/0 ON"},
        {"s2S1", "LANDSCAPE A N/A/0 ON"},
        {"56", "LANDSCAPE A 6/6 ON"},
        {"e1", "LANDSCAPE A 1/1 ON"},
        {"58", "LANDSCAPE A 8/8 ON"},
        {"5659", "LANDSCAPE A N/A/0 ON"},
        {"535n", "LANDSCAPE A N/A/0 ON"},
        {"56E0", "LANDSCAPE A 6/6 ON"},
        {"56eA<F1>", "LANDSCAPE A 6/6 ON"},
        {"6f", "LANDSCAPE A N/A/0 OFF"},
        {"62", "LANDSCAPE A N/A/0 OFF"},
        {"6F6o", "LANDSCAPE A N/A/0 ON"},
        {"6f64O", "LANDSCAPE A N/A/0 ON"},
        {"6n", "LANDSCAPE A N/A/0 N/A"},
        {"F3", "LANDSCAPE A N/A/0 N/A"},
    };
    for (const auto& c : cases) {
        TestSession t;
        t.console.type(c.typed);
        t.console.type("0");
        run_form(t);
        EXPECT_EQ(page_settings(t.session.settings), c.settings) << c.typed;
    }
    // The keys that keep a value, on every line.
    for (std::string_view item : {"3", "4", "5", "6"}) {
        for (std::string_view keep : {"0", "<F1>", "<F7>", "<Enter>", "<Space>"}) {
            TestSession t;
            t.console.type(item);
            t.console.type(keep);
            t.console.type("0");
            run_form(t);
            EXPECT_EQ(page_settings(t.session.settings), defaults) << item << keep;
        }
    }
}

TEST(ColorDeviceForm, the_item_prompt_ignores_other_keys_and_is_left_with_the_zero_keys)
{
    for (std::string_view leave : {"0", "<F1>", "<F7>", "<Enter>", "<Space>"}) {
        TestSession t;
        t.console.type("<Esc><Up><Home>7xM");
        t.console.type(leave);
        run_form(t);
        // Six ignored keys and the leaving key make seven waits, so an ignored key costs one wait
        // and no more.
        EXPECT_EQ(t.console.key_waits, 7) << leave;
        EXPECT_EQ(page_settings(t.session.settings), "LANDSCAPE A N/A/0 ON") << leave;
        // The form is left as it stands; the main menu redraws.
        EXPECT_EQ(t.row_text(1), padded("Select Color Device"));
    }
}

TEST(ColorDeviceForm, the_port_row_shows_the_port_its_kind_calls_for)
{
    // Parallel ports get a colon, serial ports a colon and their line settings, files neither.
    // LPT3 carries unusual serial values to show that they stay out of the text while the serial
    // flag is 0.
    const struct {
        std::string_view port;
        std::uint8_t is_serial;
        std::uint8_t is_file;
        std::int16_t baud_rate;
        char parity;
        std::int16_t data_bits;
        std::int16_t stop_bits;
        std::string_view shown;
    } cases[] = {
        {"LPT1", 0, 0, 9600, 'N', 8, 1, "LPT1:"},
        {"LPT3", 0, 0, 75, 'E', 7, 2, "LPT3:"},
        {"COM2", 1, 0, 9600, 'N', 8, 1, "COM2:9600,N,8,1"},
        {"COM4", 1, 0, 75, 'E', 7, 2, "COM4:75,E,7,2"},
        {"C:\\PLOTS\\OUT.PLT", 0, 1, 9600, 'N', 8, 1, "C:\\PLOTS\\OUT.PLT"},
    };
    for (const auto& c : cases) {
        InstallSettings s = default_settings();
        s.port = c.port;
        s.port_is_serial = c.is_serial;
        s.port_is_file = c.is_file;
        s.baud_rate = c.baud_rate;
        s.parity = c.parity;
        s.data_bits = c.data_bits;
        s.stop_bits = c.stop_bits;
        EXPECT_EQ(port_display(s), c.shown);
    }
}

TEST(ColorDeviceForm, a_port_longer_than_the_row_is_cut_at_its_edge)
{
    TestSession t;
    install_critical_error_handler(t.session);
    t.session.settings = default_settings();
    const std::string path = "C:\\PLOTS\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\OUT.PLT";
    // Must come after the defaults, which would replace it.
    t.session.settings.port = path;
    t.session.settings.port_is_file = 1;
    t.console.type("0");
    select_color_device(t.session);
    // Columns 40 to 80 leave room for 41 characters. The path has 52, so it breaks off after the
    // fifth D. The blank row 7 and the intact label on row 8 show that the rest does not wrap.
    EXPECT_EQ(t.row_text(6), at_column(40, "    2 - Port", path.substr(0, 41)));
    EXPECT_EQ(t.row_attributes(6), bright_at({{5, 5}, {9, 9}, {40, 80}}));
    EXPECT_EQ(t.row_text(7), padded(""));
    EXPECT_EQ(t.row_text(8).substr(0, 19), "    3 - Orientation");
}

// The road a user most often takes: the HP 7475A plotter from the second
// plotter page, on COM1 with the setup accepted as it stands, six pens.
TEST(ColorDeviceForm, the_typical_road_leaves_the_settings_and_their_file_as_expected)
{
    TestSession t;
    // 1 opens the name item, 2 the plotters, M turns the page and 2 picks the second line. A page
    // holds 17 devices, so that is 17 + 2 = 19, code 219. Below, 2 opens the port item, 4 picks
    // COM1 and Enter accepts its setup.
    t.console.type("12M2");
    t.console.type("24<Enter>");
    t.console.type("56");
    t.console.type("0");
    run_form(t);
    const InstallSettings& s = t.session.settings;
    EXPECT_EQ(s.device_code, 219);
    EXPECT_EQ(s.device_name, "Hewlett Packard 7475A");
    EXPECT_EQ(s.driver_name, "HPGLPLTR");
    EXPECT_EQ(s.port, "COM1");
    EXPECT_EQ(s.port_is_serial, 1);
    EXPECT_EQ(s.port_is_file, 0);
    EXPECT_EQ(page_settings(s), "LANDSCAPE A 6/6 ON");

    ASSERT_EQ(save_settings(t.session), platform::DosError::none);
    const std::string file = t.read_host_file('C', "RADOVIVI.SET");
    EXPECT_EQ(file.substr(0, 24), "C:\\CP10\\ZUZ\r\n219\r\nCOM1\r\n");
    // The length is given because the text starts with a zero byte; without it the string would
    // end there and be empty.
    EXPECT_EQ(file.substr(file.size() - 6), std::string("\0\r\n\x01\r\n", 6));
}

}  // namespace
}  // namespace zuz
