/*
 * Runs the serial port setup on queued keys and checks the values it stores and the lines it
 * draws. Each run starts from the default settings, takes an item key, then a choice key, and goes
 * back to the item prompt until a leaving key ends the setup. Results are read from the session's
 * settings or from the screen, which the setup leaves standing.
 */
#include "devices/com_port_setup.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "state/session.h"
#include "support/screen_look.h"
#include "support/test_session.h"

namespace zuz {
namespace {

using namespace testing;

// Adds its keys behind those already queued, so a test can put an item key and a look in front.
// The settings are always reset first.
void run_setup(TestSession& t, std::string_view typed, int port_number = 1)
{
    t.session.settings = default_settings();
    t.console.type(typed);
    com_port_setup(t.session, port_number);
    EXPECT_FALSE(t.console.keys_left()) << typed;
}

// Shows the parity twice, as name and as letter, because the two are separate fields that must
// change together: "EVEN E", "NONE N".
std::string serial(const InstallSettings& s)
{
    return std::to_string(s.baud_rate) + " " + std::string(s.parity_name) + " " + s.parity + " " +
           std::to_string(s.data_bits) + " " + std::to_string(s.stop_bits) + " " + std::string(s.xon_xoff);
}

TEST(ComPortSetup, shows_the_port_in_its_title_and_the_current_values)
{
    TestSession t;
    run_setup(t, "<Enter>", 4);
    // Left as it stands, in the normal colour.
    EXPECT_EQ(t.machine.screen.attribute(), 0x17);
    const ExpectedRow rows[] = {
        {1, padded("COM4 Port Setup"), bright_at({{1, 15}})},
        {4, at_column(40, "    1 - Baud Rate", "9600"), bright_at({{5, 5}, {9, 9}, {40, 43}})},
        {6, at_column(40, "    2 - Parity", "NONE"), bright_at({{5, 5}, {9, 9}, {40, 43}})},
        {8, at_column(40, "    3 - Data Bits (7 or 8)", "8"), bright_at({{5, 5}, {9, 9}, {40, 40}})},
        {10, at_column(40, "    4 - Stop Bits (1 or 2)", "1"), bright_at({{5, 5}, {9, 9}, {40, 40}})},
        {12, at_column(40, "    5 - XON/XOFF", "OFF"), bright_at({{5, 5}, {9, 9}, {40, 42}})},
        {14, padded(""), bright_at({})},
        {25, padded("Selection: 0"), bright_at({{1, 12}})},
    };
    expect_rows(screen_now(t), rows);
}

TEST(ComPortSetup, choice_line_keys_store_their_values)
{
    // The digit is the number of the choice, not the value: "31" gives 7 data bits and "42" gives
    // 2 stop bits. Keys that open another item count for nothing inside a choice line: in "d3x1D2"
    // the x is ignored, 1 sets 7 bits, and D with 2 brings back 8.
    const struct {
        std::string_view typed;  // then Enter leaves the setup
        std::string_view serial;
    } cases[] = {
        {"", "9600 NONE N 8 1 OFF"},
        {"19", "75 NONE N 8 1 OFF"},
        {"b5", "600 NONE N 8 1 OFF"},
        {"1a<Esc>3", "2400 NONE N 8 1 OFF"},
        {"18B1", "9600 NONE N 8 1 OFF"},
        {"pe", "9600 EVEN E 8 1 OFF"},
        {"23", "9600 ODD O 8 1 OFF"},
        {"2e2n", "9600 NONE N 8 1 OFF"},
        {"24o", "9600 ODD O 8 1 OFF"},
        {"31", "9600 NONE N 7 1 OFF"},
        {"d3x1D2", "9600 NONE N 8 1 OFF"},
        {"42", "9600 NONE N 8 2 OFF"},
        {"s2S1", "9600 NONE N 8 1 OFF"},
        {"x1", "9600 NONE N 8 1 ON"},
        {"5o", "9600 NONE N 8 1 ON"},
        {"xoXf", "9600 NONE N 8 1 OFF"},
        {"5O52", "9600 NONE N 8 1 OFF"},
        {"69<Esc><Up>", "9600 NONE N 8 1 OFF"},
    };
    for (const auto& c : cases) {
        TestSession t;
        run_setup(t, std::string(c.typed) + "<Enter>");
        EXPECT_EQ(serial(t.session.settings), c.serial) << c.typed;
    }
    for (std::string_view item : {"1", "2", "3", "4", "5"}) {
        for (std::string_view keep : {"0", "<F1>", "<F7>", "<Enter>", "<Space>"}) {
            TestSession t;
            // The first key closes the choice line without a change, and F1 then leaves the setup,
            // which the cases above do with Enter.
            run_setup(t, std::string(item) + std::string(keep) + "<F1>");
            EXPECT_EQ(serial(t.session.settings), "9600 NONE N 8 1 OFF") << item << keep;
        }
    }
}

TEST(ComPortSetup, each_choice_line_shows_its_marks_and_parks_the_cursor)
{
    // The cursor column is that of the closing 0, which is also the length of the text. Baud rate,
    // data bits and stop bits are picked by digit alone, so no letters are bright there; parity
    // and XON/XOFF take a letter as well.
    const struct {
        std::string_view item;
        ExpectedRow status_line;
        int cursor_column;
    } lines[] = {
        {"1", {25, padded("Baud: 1 9600; 2 4800; 3 2400; 4 1200; 5 600; 6 300; 7 150; 8 110; 9 75: 0"),
         bright_at({{1, 5}, {7, 7}, {15, 15}, {23, 23}, {31, 31}, {39, 39}, {46, 46}, {53, 53}, {60, 60},
                    {67, 67}, {73, 73}})},
         73},
        {"2", {25, padded("Parity: 1 NONE; 2 EVEN; 3 ODD: 0"), bright_at({{1, 7}, {9, 11}, {17, 19}, {25, 27}, {32, 32}})},
         32},
        {"3", {25, padded("Data Bits: 1 7 bits; 2 8 bits: 0"), bright_at({{1, 10}, {12, 12}, {22, 22}, {32, 32}})}, 32},
        {"4", {25, padded("Stop Bits: 1 1 bit; 2 2 bits: 0"), bright_at({{1, 10}, {12, 12}, {21, 21}, {31, 31}})}, 31},
        {"5", {25, padded("XON/XOFF: 1 ON; 2 OFF: 0"), bright_at({{1, 9}, {11, 13}, {17, 17}, {20, 20}, {24, 24}})}, 24},
    };
    for (const auto& line : lines) {
        SCOPED_TRACE(line.item);
        TestSession t;
        std::vector<Seen> seen;
        t.console.type(line.item);
        // Queued after the item key and before the 0, so the choice line is still open when the
        // screen is recorded.
        look(t, seen);
        run_setup(t, "0<Enter>");
        ASSERT_EQ(seen.size(), 1u);
        expect_rows(seen[0], {&line.status_line, 1});
        EXPECT_EQ(seen[0].cursor_column, line.cursor_column);
    }
}

}  // namespace
}  // namespace zuz
