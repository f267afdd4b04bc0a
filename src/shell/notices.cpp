// The title screen, the introduction and the reboot notice: framed boxes of
// double lines on the blue screen. Every text row of a box is exactly as
// wide as its frame, so the right frame stands in one column.
#include "shell/notices.h"

#include <cstdint>
#include <string_view>

#include "state/session.h"
#include "ui/screen_conventions.h"

namespace zuz {

namespace {

namespace box {
// Double-line frame characters of code page 437. They lie above 0x7F, hence the casts here and the
// casts back to an unsigned byte in edge_row.
constexpr char top_left = static_cast<char>(0xC9);
constexpr char top_right = static_cast<char>(0xBB);
constexpr char bottom_left = static_cast<char>(0xC8);
constexpr char bottom_right = static_cast<char>(0xBC);
constexpr char horizontal = static_cast<char>(0xCD);
constexpr char vertical = static_cast<char>(0xBA);
constexpr char left_tee = static_cast<char>(0xCC);
constexpr char right_tee = static_cast<char>(0xB9);
}  // namespace box

// The width counts both corners: 47 gives 45 horizontal characters between them, and 27 gives 25.
void edge_row(platform::Screen& screen, int column, int row, int width, char left, char right)
{
    screen.move_cursor(column, row);
    screen.put_char(static_cast<std::uint8_t>(left));
    for (int i = 0; i < width - 2; ++i)
        screen.put_char(static_cast<std::uint8_t>(box::horizontal));
    screen.put_char(static_cast<std::uint8_t>(right));
}

// The 47-column boxes of the introduction and the reboot notice.
constexpr int wide_column = 18;
// The box covers columns 18 to 64. The field widths in the row formats below are worked out from
// this number, so changing it means changing them too.
constexpr int wide_width = 47;

void wide_blank_row(platform::Screen& screen, int row)
{
    screen.move_cursor(wide_column, row);
    // The second bar is right-aligned in 46 columns, which puts 45 blanks before it: 1 + 46 = 47.
    screen.print("%c%46c", {box::vertical, box::vertical});
}

void wide_text_row(platform::Screen& screen, int row, std::string_view text)
{
    screen.move_cursor(wide_column, row);
    // Bars and margins take 10 columns, so a text must be exactly 37 characters long. It is
    // neither padded nor cut here, which is why the callers' texts carry trailing spaces.
    screen.print("%c%4c%s%4c%c", {box::vertical, ' ', text, ' ', box::vertical});
}

void wide_warning_row(Session& session, int row)
{
    platform::Machine& machine = session.machine;
    machine.screen.move_cursor(wide_column, row);
    // Written in three pieces so that only the words are bright: 1 + 15 blanks, 15 characters of
    // text, then 15 blanks + 1 make 47. The colour is normal again afterwards.
    machine.screen.print("%c%15c", {box::vertical, ' '});
    ui::set_bright(machine);
    machine.screen.write("*** WARNING ***");
    ui::set_normal(machine);
    machine.screen.print("%15c%c", {' ', box::vertical});
}

// Row by row: an empty text is a blank row, a null one the warning line.
struct WideRow {
    // A row of the screen, not an offset from the top of the box.
    int row;
    const char* text;
};

// Draws just the rows it is given, so a row left out between top_row and bottom_row would have no
// side bars.
void draw_wide_box(Session& session, int top_row, int bottom_row, std::initializer_list<WideRow> rows)
{
    platform::Screen& screen = session.machine.screen;
    edge_row(screen, wide_column, top_row, wide_width, box::top_left, box::top_right);
    for (const WideRow& r : rows) {
        // The null test has to come first, as the next one reads through the pointer.
        if (r.text == nullptr)
            wide_warning_row(session, r.row);
        else if (*r.text == '\0')
            wide_blank_row(screen, r.row);
        else
            wide_text_row(screen, r.row, r.text);
    }
    edge_row(screen, wide_column, bottom_row, wide_width, box::bottom_left, box::bottom_right);
}

constexpr std::string_view makers_notice[] = {
    "Copyright (c) 1991",
    "All Rights Reserved",
    "Vellumworks",
    "Fairhaven",
};
// The middle of the title box, which covers columns 26 to 52. A line of 11 characters starts at 39
// - 10 / 2 = 34 and ends at 44; one of 18 starts at 39 - 17 / 2 = 31 and ends at 48.
constexpr int notice_centre_column = 39;

}  // namespace

void show_title_screen(Session& session)
{
    platform::Machine& machine = session.machine;
    platform::Screen& screen = machine.screen;
    screen.clear();
    constexpr int column = 26;
    edge_row(screen, column, 4, 27, box::top_left, box::top_right);
    screen.move_cursor(column, 5);
    screen.print("%c%26c", {box::vertical, box::vertical});
    screen.move_cursor(column, 6);
    // The row is split around the bright name: 8 columns here, 11 for the name and 8 after it make
    // the 27 of the frame.
    screen.print("%c%7c", {box::vertical, ' '});
    ui::set_bright(machine);
    screen.write("Chromaplane");
    ui::set_normal(machine);
    screen.print("%7c%c", {' ', box::vertical});
    screen.move_cursor(column, 7);
    // The uneven margins make up for a text of even length: 1 + 5 + 16 + 4 + 1 = 27.
    screen.print("%c%5cZUZ Installation%4c%c", {box::vertical, ' ', ' ', box::vertical});
    screen.move_cursor(column, 8);
    screen.print("%c%26c", {box::vertical, box::vertical});
    edge_row(screen, column, 9, 27, box::left_tee, box::right_tee);
    screen.move_cursor(column, 10);
    screen.print("%c%7cVersion 1.0%7c%c", {box::vertical, ' ', ' ', box::vertical});
    edge_row(screen, column, 11, 27, box::bottom_left, box::bottom_right);

    int row = 13;
    for (std::string_view line : makers_notice) {
        // Odd lengths centre exactly; even ones put column 39 left of the middle.
        screen.move_cursor(notice_centre_column - static_cast<int>(line.size() - 1) / 2, row++);
        screen.write(line);
    }
    // Leaves the cursor at the start of the status row, clear of the box and the notice.
    screen.move_cursor(1, ui::status_row);
}

char ask_continue(Session& session)
{
    platform::Machine& machine = session.machine;
    ui::set_normal(machine);
    machine.screen.clear();
    draw_wide_box(session, 6, 18,
                  {{7, ""},
                   {8, nullptr},
                   {9, ""},
                   {10, "This installation routine will allow "},
                   {11, "you to select a color output device  "},
                   {12, "and modify your CONFIG.SYS and       "},
                   {13, "AUTOEXEC.BAT files so Chromaplane    "},
                   {14, "can use the device.  The operation   "},
                   {15, "of other applications which use ZUZ  "},
                   {16, "drivers will likely be affected.     "},
                   {17, ""}});

    // The three backspaces bring the cursor back onto the Y of the proposed "Yes".
    ui::status_prompt(machine, "Continue installation? (Y/N) Yes\b\b\b");
    ui::beep(machine);
    const std::uint8_t key = ui::answer_loop(machine, "YN\r 0", "Yes\b\b\b");
    ui::set_normal(machine);
    // Enter and Space accept the proposed answer and are folded into 'Y'. Another key is returned
    // as it came, so a caller should test for 'Y' rather than for 'N'.
    if (key == 'Y' || key == ui::key_enter || key == ui::key_space)
        return 'Y';
    return static_cast<char>(key);
}

void show_reboot_notice(Session& session)
{
    platform::Machine& machine = session.machine;
    machine.screen.clear();
    ui::set_normal(machine);
    draw_wide_box(session, 4, 14,
                  {{5, ""},
                   {6, nullptr},
                   {7, ""},
                   {8, "If you changed the output device, you"},
                   {9, "must REBOOT your system.             "},
                   {10, ""},
                   {11, "NOTE:  Changing a device parameter   "},
                   {12, "does not require a system reboot.    "},
                   {13, ""}});
    // The two words are written again in bright over the finished box. Box text starts at column
    // 18 + 1 + 4 = 23, where "NOTE:" stands, and "REBOOT" follows the 5 characters of "must " at
    // 28. Rewording or moving those rows means adjusting these positions.
    ui::set_bright(machine);
    machine.screen.move_cursor(28, 9);
    machine.screen.write("REBOOT");
    machine.screen.move_cursor(23, 11);
    machine.screen.write("NOTE:");
    ui::acknowledged_message(machine, "Press a key to continue.", ui::Beep::yes);
}

}  // namespace zuz
