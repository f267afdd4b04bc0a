/*
 * Checks a full-screen menu at three levels: the drawing alone, the mapping from keys to items,
 * and the loop that draws, waits and acts. The drawing tests read rows and attribute classes back
 * from a TestMachine, where 'B' is bright and 'n' normal. The loop tests script keys and count
 * what the callbacks did, so a key that is wrongly taken or ignored shows up as a wrong count or a
 * key left over.
 */
#include "ui/hotkey_menu.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "support/test_machine.h"
#include "ui/screen_conventions.h"

namespace zuz::ui {
namespace {

using testing::TestMachine;

TEST(HotkeyMenu, draws_labels_normal_and_title_digits_letters_values_and_prompt_bright)
{
    TestMachine t;
    const std::array texts = {MenuText{55, 1, "Help?"}};
    // An item gives its digit, its label, the screen column of its letter, the letter and an
    // optional value. The label starts in column 5, where the digit covers its first blank. In "
    // -  ther" column 9 is blank too, and the O put there completes "Other".
    const HotkeyMenu menu{.title = "Title",
                          .items = {{'1', "  - Select Color Device", 9, 'S', "Epson"}, {'2', "  -  ther", 9, 'O'}},
                          .normal_texts = texts};
    draw_hotkey_menu(t.machine, menu);
    EXPECT_EQ(t.row_text(1).substr(0, 5), "Title");
    EXPECT_EQ(t.row_text(1).substr(54, 5), "Help?");
    EXPECT_EQ(t.row_attributes(1).substr(54, 5), "nnnnn");
    EXPECT_EQ(t.row_text(4).substr(4, 19), "1 - Select Color De");
    EXPECT_EQ(t.row_attributes(4).substr(4, 6), "BnnnBn");
    EXPECT_EQ(t.row_text(4).substr(39, 5), "Epson");
    EXPECT_EQ(t.row_attributes(4).substr(39, 6), "BBBBBn");
    EXPECT_EQ(t.row_text(6).substr(4, 9), "2 - Other");
    EXPECT_EQ(t.row_text(25).substr(0, 12), "Selection:  ");
    // The blank after the colon is bright as well, which makes 11 bright columns; the cursor then
    // waits in column 12.
    EXPECT_EQ(t.row_attributes(25).substr(0, 12), "BBBBBBBBBBBn");
    EXPECT_EQ(t.machine.screen.cursor_column(), 12);
}

TEST(HotkeyMenu, a_value_is_cut_at_the_right_edge_not_wrapped)
{
    TestMachine t;
    // The value has 3 + 40 + 4 = 47 characters, but from column 40 to 80 there is room for 41. So
    // 38 of the X remain and TAIL is lost; had it wrapped, it would show in row 5.
    const std::string value = "C:\\" + std::string(40, 'X') + "TAIL";
    draw_hotkey_menu(t.machine, HotkeyMenu{.title = "T", .items = {{'1', "  -  ort", 9, 'P', value},
                                                                  {'2', "  -  ther", 9, 'O'}}});
    EXPECT_EQ(t.row_text(4).substr(39), "C:\\" + std::string(38, 'X'));
    EXPECT_EQ(t.row_attributes(4).substr(39), std::string(41, 'B'));
    EXPECT_EQ(t.row_text(5), std::string(80, ' '));
    EXPECT_EQ(t.row_text(6).substr(0, 13), "    2 - Other");
}

// Hotkeys as the menus have them: a letter over the same letter of its label,
// a lower-case one, one over a blank the label leaves, one not the first of
// its word, and a label formatted at run time.
TEST(HotkeyMenu, letters_fall_where_the_table_puts_them)
{
    struct Case {
        MenuItem item;
        std::string shown;       // columns 5 to 20 of the item's row
        std::string attributes;  // the same columns
    };
    const std::string driver = "HPGLPLTR";
    // The number is the letter's screen column, not its place in the label: in "  - P otters" the
    // P is in column 9 and the gap in column 10, so l at 10 gives "Plotters".
    const Case cases[] = {
        {{'1', "  - Select Color Device", 9, 'S'}, "1 - Select Color", "BnnnBnnnnnnnnnnn"},
        {{'2', "  - P otters", 10, 'l'}, "2 - Plotters    ", "BnnnnBnnnnnnnnnn"},
        {{'3', "  -  rinters", 9, 'P'}, "3 - Printers    ", "BnnnBnnnnnnnnnnn"},
        {{'4', "  - Select CONFIG.SYS Location", 11, 'l'}, "4 - Select CONFI", "BnnnnnBnnnnnnnnn"},
        {{'5', "  - Copy " + driver + ".SYS to", 10, 'o'}, "5 - Copy HPGLPLT", "BnnnnBnnnnnnnnnn"},
    };
    for (const Case& c : cases) {
        TestMachine t;
        draw_hotkey_menu(t.machine, HotkeyMenu{.title = "T", .items = {c.item}});
        EXPECT_EQ(t.row_text(4).substr(4, 16), c.shown) << c.item.label;
        EXPECT_EQ(t.row_attributes(4).substr(4, 16), c.attributes) << c.item.label;
    }
}

TEST(HotkeyMenu, the_accept_set_follows_from_the_items)
{
    const std::vector<MenuItem> items{
        {'1', "  - Select Color Device", 9, 'S'},
        {'2', "  - Select CONFIG.SYS Location", 11, 'l'},
        {'5', "  - Select ZUZ Files Location", 16, 'Z', {}, {}, "G"},
    };
    // Items add their keys in order: digit, letter in upper case (l becomes L), then extra keys
    // such as G. The leaving keys 0, Enter and blank come last; they are accepted, yet belong to
    // no item.
    EXPECT_EQ(menu_accept_keys(items), "1S2L5ZG0\r ");
    const struct {
        char key;
        std::optional<std::size_t> item;
    } cases[] = {{'1', 0}, {'S', 0}, {'L', 1}, {'2', 1}, {'Z', 2}, {'G', 2}, {'5', 2},
                 {'0', std::nullopt}, {'\r', std::nullopt}, {' ', std::nullopt}, {'3', std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(menu_item_for_key(items, static_cast<std::uint8_t>(c.key)), c.item) << c.key;
}

TEST(HotkeyMenu, runs_the_chosen_action_and_leaves_on_the_leaving_keys)
{
    TestMachine t;
    std::string done;
    int passes = 0;
    // The menu is built anew for each pass, so a label or value can change after an action.
    // Counting the passes shows that ignored keys cause no rebuild.
    const auto build = [&] {
        ++passes;
        return HotkeyMenu{
            .title = "T",
            .items = {{'1', "  - One", 9, 'O', {}, [&] { done += '1'; return MenuStep::stay; }},
                      {'2', "  - Two", 9, 'T', {}, [&] { done += '2'; return MenuStep::stay; }},
                      {'3', "  - Exit", 9, 'E'}},
        };
    };
    // The first pass takes o, the second skips <Up> and 9 and takes t, the third takes 2, and the
    // fourth leaves on <F1>. That makes "122" in four passes.
    t.console.type("o<Up>9t2<F1>");
    run_hotkey_menu(t.machine, build);
    EXPECT_EQ(done, "122");
    EXPECT_EQ(passes, 4);
    EXPECT_FALSE(t.console.keys_left());

    // Item 3 has no action, and choosing it ends the loop as a leaving key does.
    t.console.type("1e");
    run_hotkey_menu(t.machine, build);
    EXPECT_EQ(done, "1221");
    EXPECT_FALSE(t.console.keys_left());
}

TEST(HotkeyMenu, the_leaving_keys_may_ask_first)
{
    TestMachine t;
    int asked = 0;
    const auto build = [&] {
        // The callback decides whether a leaving key really leaves: <Enter> and <Space> make asked
        // 1 and 2 and stay, 0 makes it 3 and leaves.
        return HotkeyMenu{.title = "T",
                          .items = {{'1', "  - One", 9, 'O'}},
                          .on_leave_key = [&] { return ++asked < 3 ? MenuStep::stay : MenuStep::leave; }};
    };
    t.console.type("<Enter><Space>0");
    run_hotkey_menu(t.machine, build);
    EXPECT_EQ(asked, 3);
    EXPECT_FALSE(t.console.keys_left());
}

}  // namespace
}  // namespace zuz::ui
