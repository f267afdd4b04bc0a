/*
 * Feeds scripted keys to choose_port on a simulated machine and checks what comes of them: the
 * port settings, the status line, beeps, drive events and files on the host. A test fills in the
 * settings and host folders first, since run_choice changes neither before it starts the choice.
 * Tables of cases build a new session for each row, so one row's port or files cannot help the
 * next. The port and its two flags are compared as one short text, which catches a flag left over
 * from the former port.
 */
#include "devices/port_choice.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "devices/color_device_form.h"
#include "files/drive_check.h"
#include "state/session.h"
#include "support/screen_look.h"
#include "support/test_session.h"

namespace zuz {
namespace {

using namespace testing;

// Keys and looks queued by the test beforehand come first, and these are added behind them. A key
// left over means that the choice ended sooner than the test supposed, so it fails even if the
// port happens to be right.
void run_choice(TestSession& t, std::string_view typed)
{
    install_critical_error_handler(t.session);
    t.console.type(typed);
    choose_port(t.session);
    EXPECT_FALSE(t.console.keys_left()) << typed;
}

// The port with its two flags: serial, then file.
std::string port(const InstallSettings& s)
{
    // COM2 with the serial flag set gives "COM2 10"; an output file gives its path and "01".
    return std::string(s.port) + " " + std::to_string(s.port_is_serial) + std::to_string(s.port_is_file);
}

TEST(PortChoice, the_port_line_shows_every_port_and_parks_at_column_79)
{
    TestSession t;
    t.session.settings = default_settings();
    // Up, 9 and Esc are passed over and 0 leaves, which makes the four key waits counted below.
    run_choice(t, "<Up>9<Esc>0");
    EXPECT_EQ(t.row_text(25), padded("Port: 1 LPT 1; 2 LPT 2; 3 LPT 3; 4 COM 1; 5 COM 2; 6 COM 3; 7 COM 4; 8 Other: 0"));
    // The pairs are first and last columns, counted from 1. Each port takes nine columns, so the
    // digits stand at 7, 16, 25 and so on up to 70, and the answer 0 falls on column 79, where the
    // cursor waits.
    EXPECT_EQ(t.row_attributes(25), bright_at({{1, 5}, {7, 7}, {16, 16}, {25, 25}, {34, 34}, {43, 43}, {52, 52},
                                               {61, 61}, {70, 72}, {79, 79}}));
    EXPECT_EQ(t.machine.screen.cursor_column(), 79);
    EXPECT_EQ(t.console.key_waits, 4);
    EXPECT_EQ(port(t.session.settings), "LPT1 00");
}

TEST(PortChoice, parallel_and_serial_ports)
{
    // The digit picks the port and, for 4 to 7, opens the serial setup, which takes the keys that
    // follow. In "5pe<F1>" the p and e turn parity O into E, and F1 leaves with that change kept.
    // The rows that begin with 0, F1, F7, Enter or Space leave the port as it was.
    const struct {
        std::string_view typed;
        std::string_view port;
        std::string_view shown;
    } cases[] = {
        {"1", "LPT1 00", "LPT1:"},
        {"2", "LPT2 00", "LPT2:"},
        {"3", "LPT3 00", "LPT3:"},
        {"4<Enter>", "COM1 10", "COM1:4800,O,7,2"},
        {"5pe<F1>", "COM2 10", "COM2:4800,E,7,2"},
        {"6<Enter>", "COM3 10", "COM3:4800,O,7,2"},
        {"7186<Space>", "COM4 10", "COM4:110,O,7,2"},
        {"0", "COM2 10", "COM2:4800,O,7,2"},
        {"<F1>", "COM2 10", "COM2:4800,O,7,2"},
        {"<F7>", "COM2 10", "COM2:4800,O,7,2"},
        {"<Enter>", "COM2 10", "COM2:4800,O,7,2"},
        {"<Space>", "COM2 10", "COM2:4800,O,7,2"},
        {"9<Esc>A2", "LPT2 00", "LPT2:"},
    };
    for (const auto& c : cases) {
        TestSession t;
        InstallSettings& s = t.session.settings;
        s = default_settings();
        // The start differs from the default LPT1, so a leaving key that wrongly chose the first
        // port would show. With the serial flag set, the LPT rows also prove that it is cleared.
        s.port = "COM2";
        s.port_is_serial = 1;
        s.baud_rate = 4800;
        s.parity = 'O';
        s.parity_name = "ODD";
        s.data_bits = 7;
        s.stop_bits = 2;
        run_choice(t, c.typed);
        EXPECT_EQ(port(s), c.port) << c.typed;
        EXPECT_EQ(port_display(s), c.shown) << c.typed;
    }
}

TEST(PortChoice, a_serial_port_runs_the_setup_for_its_number_and_keeps_it_after_a_parallel_one)
{
    TestSession t;
    InstallSettings& s = t.session.settings;
    s = default_settings();
    std::vector<Seen> seen;
    t.console.type("6");
    // Queued between the 6 and the setup's own keys, so it catches the setup form as it waits for
    // its first key.
    look(t, seen);
    run_choice(t, "23<Enter>");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].row(1), padded("COM3 Port Setup"));
    EXPECT_EQ(port_display(s), "COM3:9600,O,8,1");

    // The second choice runs on the same session: the display drops the serial values, but they
    // stay in the settings.
    run_choice(t, "1");
    EXPECT_EQ(port_display(s), "LPT1:");
    EXPECT_EQ(s.parity, 'O');
    EXPECT_EQ(s.parity_name, "ODD");
}

// Every output-file road starts from a serial port, which must stay as it
// was, flags included, whenever the file is not taken.
struct FileRoad {
    std::string_view typed;
    std::string_view port;
    int beeps;
    std::vector<std::string> drive_events;
};

TEST(PortChoice, output_file_roads)
{
    const std::string kept = "COM2 10";
    // A file that exists brings a question: Y or Enter takes it, N or F7 keeps the old port. A
    // missing folder is offered for making first. A name without a full path, or a path that ends
    // in a backslash, costs a beep; leaving the editor with F1 or an empty entry does not.
    const FileRoad roads[] = {
        {"8c:\\plots\\out.plt<Enter>", "C:\\PLOTS\\OUT.PLT 01", 0, {"wrote C:\\PLOTS\\OUT.PLT"}},
        {"Oc:\\out.plt<Enter>", "C:\\OUT.PLT 01", 0, {"wrote C:\\OUT.PLT"}},
        {"oC:\\PLOTS\\OLD.PLT<Enter>Y", "C:\\PLOTS\\OLD.PLT 01", 0, {}},
        {"8c:\\plots\\old.plt<Enter><Enter>", "C:\\PLOTS\\OLD.PLT 01", 0, {}},
        {"8c:\\plots\\old.plt<Enter>N", kept, 0, {}},
        {"8c:\\plots\\old.plt<Enter><F7>", kept, 0, {}},
        {"8out.plt<Enter>", kept, 1, {}},
        {"8c:\\newdir\\out.plt<Enter>Y", "C:\\NEWDIR\\OUT.PLT 01", 0, {"made C:\\NEWDIR", "wrote C:\\NEWDIR\\OUT.PLT"}},
        {"8c:\\newdir\\out.plt<Enter>N", kept, 0, {}},
        {"8c:\\plots\\<Enter>", kept, 1, {}},
        {"8<F1>", kept, 0, {}},
        {"8c:\\plots\\out.plt<F1>", kept, 0, {}},
        {"8<Enter>", kept, 0, {}},
    };
    for (const FileRoad& road : roads) {
        SCOPED_TRACE(road.typed);
        TestSession t;
        InstallSettings& s = t.session.settings;
        s = default_settings();
        s.port = "COM2";
        s.port_is_serial = 1;
        t.make_host_directory('C', "PLOTS");
        t.write_host_file('C', "PLOTS/OLD.PLT", "old plot");
        run_choice(t, road.typed);
        EXPECT_EQ(port(s), road.port);
        EXPECT_EQ(t.console.beeps, road.beeps);
        EXPECT_EQ(t.drive_events.lines, road.drive_events);
        // Holds on the roads that accept the old file too: choosing it as the port must not empty
        // it.
        EXPECT_EQ(t.read_host_file('C', "PLOTS/OLD.PLT"), "old plot");
        EXPECT_EQ(t.machine.screen.attribute(), 0x17);
    }
}

// Device names are devices in every directory: NUL takes output and is
// there already; the others answer nothing here. Neither becomes a host file.
TEST(PortChoice, a_device_name_is_no_file)
{
    // The Y after nul.plt answers the question for a file that exists, and run_choice would fail
    // if it were not asked. The other two are refused with a beep, and the default port stays.
    const struct {
        std::string_view typed;
        std::string_view port;
        int beeps;
    } cases[] = {
        {"8c:\\plots\\nul.plt<Enter>Y", "C:\\PLOTS\\NUL.PLT 01", 0},
        {"8c:\\prn<Enter>", "LPT1 00", 1},
        {"8c:\\plots\\con<Enter>", "LPT1 00", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        TestSession t;
        t.session.settings = default_settings();
        t.make_host_directory('C', "PLOTS");
        run_choice(t, c.typed);
        EXPECT_EQ(port(t.session.settings), c.port);
        EXPECT_EQ(t.console.beeps, c.beeps);
        EXPECT_EQ(t.host_entries('C'), std::vector<std::string>{"PLOTS"});
        EXPECT_EQ(t.host_entries('C', "PLOTS"), std::vector<std::string>{});
        EXPECT_EQ(t.drive_events.lines, std::vector<std::string>{});
    }
}

TEST(PortChoice, a_new_output_file_is_left_empty_on_the_disk)
{
    TestSession t;
    t.session.settings = default_settings();
    t.make_host_directory('C', "PLOTS");
    run_choice(t, "8c:\\plots\\out.plt<Enter>");
    ASSERT_TRUE(t.host_exists('C', "PLOTS/OUT.PLT"));
    EXPECT_EQ(t.read_host_file('C', "PLOTS/OUT.PLT"), "");
    EXPECT_EQ(t.console.pauses_ms, std::vector<int>{});
}

// The message is written in the colour at hand: bright after the editor,
// normal once the directory check has asked its question.
TEST(PortChoice, invalid_path_comes_in_the_colour_the_dialogue_leaves)
{
    const struct {
        std::string_view typed;
        char colour;
    } cases[] = {
        {"8c:\\plots\\<Enter>", 'B'},
        {"8c:\\newdir\\<Enter>Y", 'n'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        TestSession t;
        t.session.settings = default_settings();
        t.make_host_directory('C', "PLOTS");
        run_choice(t, c.typed);
        EXPECT_EQ(t.row_text(25), padded("Invalid path. "));
        // The message is 14 characters long with its closing space; B stands for bright and n for
        // normal.
        EXPECT_EQ(t.row_attributes(25).substr(0, 14), std::string(14, c.colour));
        EXPECT_EQ(t.console.pauses_ms, std::vector<int>{2000});
        EXPECT_EQ(port(t.session.settings), "LPT1 00");
    }
}

TEST(PortChoice, the_prompt_starts_empty_at_column_27)
{
    TestSession t;
    t.session.settings = default_settings();
    // An older file is the port here, to show that its path is not offered for editing and that F1
    // keeps it.
    t.session.settings.port = "C:\\OLD.PLT";
    t.session.settings.port_is_file = 1;
    std::vector<Seen> seen;
    t.console.type("8");
    look(t, seen);
    run_choice(t, "<F1>");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].row(25), padded("Enter file path and name: "));
    EXPECT_EQ(seen[0].attribute_row(25), bright_at({{1, 26}}));
    EXPECT_EQ(seen[0].cursor_column, 27);
    EXPECT_EQ(port(t.session.settings), "C:\\OLD.PLT 01");
}

TEST(PortChoice, a_path_longer_than_the_form_row_is_kept_whole_and_shown_cut)
{
    TestSession t;
    t.session.settings = default_settings();
    const std::string path = "C:\\PLOTS\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\OUT.PLT";
    // One Y is enough for the four missing folders below PLOTS.
    run_choice(t, "8" + path + "<Enter>Y");
    EXPECT_EQ(t.session.settings.port, path);
    EXPECT_TRUE(t.host_exists('C', "PLOTS/AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/OUT.PLT"));
    t.console.type("0");
    select_color_device(t.session);
    // The path has 52 characters, but from column 40 a row of 80 has room for 41, so the last 11
    // are cut. The blank row below proves that they do not run over.
    EXPECT_EQ(t.row_text(6), at_column(40, "    2 - Port", path.substr(0, 41)));
    EXPECT_EQ(t.row_text(7), padded(""));
}

}  // namespace
}  // namespace zuz
