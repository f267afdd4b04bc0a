/*
 * Tests the way to a device: the class menu opens one of three lists, and a list shows its devices
 * in pages of up to 17 lines, picked with 1 to 9 and A to H. M turns to the next page where there
 * is one. Picking a device or backing out of a list ends the class menu too, with the screen
 * cleared. Code, name and driver in the settings are compared as one text, so a pick that changes
 * only some of them is noticed.
 */
#include "devices/device_lists.h"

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

// The class menu and a list, as the form runs them, on the typed keys; every
// key must be used up, and the screen is left cleared.
void run_class_menu(TestSession& t, std::string_view typed)
{
    t.session.settings = default_settings();
    t.console.type(typed);
    device_class_menu(t.session);
    EXPECT_FALSE(t.console.keys_left()) << typed;
    // The lists draw on a bright screen, so the colour of every row is checked along with its
    // text: both must be back to normal.
    for (int row = 1; row <= platform::Screen::rows; ++row) {
        EXPECT_EQ(t.row_text(row), padded("")) << typed << " row " << row;
        EXPECT_EQ(t.row_attributes(row), bright_at({})) << typed << " row " << row;
    }
}

// A device without a driver ends in " / " with nothing after it, as 112 does.
std::string device(const InstallSettings& s)
{
    return std::to_string(s.device_code) + " " + std::string(s.device_name) + " / " + std::string(s.driver_name);
}

TEST(DeviceLists, a_pick_sets_code_name_and_driver_together)
{
    // The code follows from the page and the key, with A as 10 and H as 17. "2MMH" turns two
    // pages, so 200 + 34 + 17 = 251. The fourth plotter page starts at 252 and has 13 lines, which
    // makes D the last valid key: in "2MMMEFMHD" the keys E, F, M and H do nothing and D picks
    // 264.
    const struct {
        std::string_view typed;
        std::string_view device;
    } cases[] = {
        {"11", "101 Calcomp ColorMaster / CLRMSTR"},
        {"19", "109 HP PaintJet (180 dpi) / HPPJ180"},
        {"1A", "110 HP PaintJet (90 dpi) / HPPJ90"},
        {"1H", "117 QMS ColorGraphix 100 Printer / CGCGI"},
        {"pc", "112 IBM Colorjet Printer / "},
        {"1M1", "118 Tektronic 4695 Color Printer / TEK4695"},
        {"1m59AHM<Esc>4", "121 Xerox 4020 Color Printer / DIAB150"},
        {"2M2", "219 Hewlett Packard 7475A / HPGLPLTR"},
        {"l1", "201 Amdek Amplot II / AMPLOT"},
        {"LH", "217 Hewlett Packard 7440A ColorPro / HPGLPLTR"},
        {"2MMH", "251 IBM 7375 Model 1 / HPGLPLTR"},
        {"2MMM1", "252 IBM 7375 Model 2 / HPGLPLTR"},
        {"2mmmc", "263 Versatec C2558 / VERSATEC"},
        {"2MMMEFMHD", "264 Versatec Versacolor / VERSATEC"},
        {"31", "301 Bell & Howell CDI-IV / BELLHOWL"},
        {"f7M9A6", "306 SCODL file format / MTXSCODL"},
        {"4<Esc><Left><Down>9F5", "305 Polaroid Turbo Palette / BELLHOWL"},
    };
    for (const auto& c : cases) {
        TestSession t;
        run_class_menu(t, c.typed);
        EXPECT_EQ(device(t.session.settings), c.device) << c.typed;
    }
}

TEST(DeviceLists, backing_out_keeps_the_device_also_after_paging)
{
    // One leaving key inside a list is enough: in "10" the 0 closes the list and the class menu
    // together. Turning pages must not touch the settings, so the default device is still there.
    for (std::string_view typed : {"0", "<F1>", "<F7>", "<Enter>", "<Space>", "10", "1M<F1>", "2MM<F7>",
                                   "2MMM<Enter>", "LMMM<Esc>E0", "3<Space>", "F7<F1>"}) {
        TestSession t;
        run_class_menu(t, typed);
        EXPECT_EQ(device(t.session.settings), "105 Epson LQ 2500 Color Printer / EPSONLQC") << typed;
    }
}

TEST(DeviceLists, the_class_menu_shows_its_three_classes)
{
    TestSession t;
    std::vector<Seen> seen;
    look(t, seen);
    run_class_menu(t, "0");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].row(1), padded("Device Class"));
    EXPECT_EQ(seen[0].attribute_row(1), bright_at({{1, 12}}));
    EXPECT_EQ(seen[0].row(4), padded("    1 - Printers"));
    EXPECT_EQ(seen[0].attribute_row(4), bright_at({{5, 5}, {9, 9}}));
    EXPECT_EQ(seen[0].row(6), padded("    2 - Plotters"));
    // Printers has the P, so Plotters is chosen with its second letter, at column 10.
    EXPECT_EQ(seen[0].attribute_row(6), bright_at({{5, 5}, {10, 10}}));
    EXPECT_EQ(seen[0].row(8), padded("    3 - Film Recorders"));
    EXPECT_EQ(seen[0].attribute_row(8), bright_at({{5, 5}, {9, 9}}));
    EXPECT_EQ(seen[0].row(25), padded("Selction: 0"));
    EXPECT_EQ(seen[0].attribute_row(25), bright_at({{1, 11}}));
    EXPECT_EQ(seen[0].cursor_column, 11);
}

// A list page row: the key and its hyphen bright on a screen cleared bright,
// the name in the normal colour.
struct PageRow {
    int row;
    std::string text;
};

std::string page_attributes(const std::string& text)
{
    std::string attributes(platform::Screen::columns, 'B');
    const std::size_t end = text.find_last_not_of(' ');
    // A blank row gives npos, the largest value there is, which would pass the comparison with 8;
    // it has to be ruled out by itself so that the row stays wholly bright.
    if (text.size() > 8 && end != std::string::npos && end >= 8)
        attributes.replace(8, end - 7, end - 7, 'n');
    return attributes;
}

TEST(DeviceLists, pages_put_their_lines_on_consecutive_rows_with_more_at_row_22)
{
    // Line n of a page stands on row n + 3: key A, the tenth, on row 13 and H, the 17th, on row
    // 20. Row 22 is blank on a last page, and a class with a single page has no such line at all.
    const struct {
        std::string_view typed;  // up to the page shown
        std::vector<PageRow> rows;
    } pages[] = {
        {"1",
         {{1, padded("Printers")},
          {4, padded("    1 - Calcomp ColorMaster")},
          {12, padded("    9 - HP PaintJet (180 dpi)")},
          {13, padded("    A - HP PaintJet (90 dpi)")},
          {20, padded("    H - QMS ColorGraphix 100 Printer")},
          {21, padded("")},
          {22, padded("    M - More Printers")},
          {25, padded("Selction: 0")}}},
        {"1M",
         {{1, padded("Printers")},
          {4, padded("    1 - Tektronic 4695 Color Printer")},
          {7, padded("    4 - Xerox 4020 Color Printer")},
          {8, padded("")},
          {22, padded("")},
          {25, padded("Selction: 0")}}},
        {"2MMM",
         {{1, padded("Plotters")},
          {4, padded("    1 - IBM 7375 Model 2")},
          {16, padded("    D - Versatec Versacolor")},
          {17, padded("")},
          {22, padded("")}}},
        {"3",
         {{1, padded("Film Recorders")},
          {4, padded("    1 - Bell & Howell CDI-IV")},
          {9, padded("    6 - SCODL file format")},
          {10, padded("")},
          {22, padded("")}}},
    };
    for (const auto& page : pages) {
        SCOPED_TRACE(page.typed);
        TestSession t;
        std::vector<Seen> seen;
        t.console.type(page.typed);
        look(t, seen);
        run_class_menu(t, "0");
        ASSERT_EQ(seen.size(), 1u);
        for (const PageRow& row : page.rows) {
            SCOPED_TRACE(row.row);
            EXPECT_EQ(seen[0].row(row.row), row.text);
            // Title and prompt are bright over their full width. The name rule would wrongly
            // expect normal colour from column 9 on, for instance in "Film Recorders".
            if (row.row == 1 || row.row == 25)
                EXPECT_EQ(seen[0].attribute_row(row.row), std::string(80, 'B'));
            else
                EXPECT_EQ(seen[0].attribute_row(row.row), page_attributes(row.text));
        }
        EXPECT_EQ(seen[0].cursor_column, 11);
    }
}

TEST(DeviceLists, a_list_called_alone_leaves_its_last_page_on_the_screen)
{
    TestSession t;
    t.session.settings = default_settings();
    t.console.type("M<F7>");
    // Without the class menu around it nothing clears the screen, so the second page of printers
    // can still be read after F7 has backed out.
    device_list(t.session, 1);
    EXPECT_EQ(t.row_text(4), at_column(9, "    1 -", "Tektronic 4695 Color Printer"));
    EXPECT_EQ(t.session.settings.device_code, 105);
}

}  // namespace
}  // namespace zuz
