/*
 * Draws Screen contents through a TerminalDisplay into a temporary file and checks the bytes that
 * arrive there. The fixture opens the display on that file, gives it a size of 80x25, and hands
 * out through sent() only what was written since the previous call. A test therefore presents a
 * screen, calls sent() to take or discard the bytes, changes something and presents again. Helpers
 * strip the escape sequences or count the palette settings, so that the checks can tell drawn text
 * from control bytes.
 */
#include "frontend/terminal/terminal_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>

#include <unistd.h>

namespace zuz::frontend::terminal {
namespace {

using platform::Screen;

// A display drawing into a file instead of a terminal, so that the bytes it
// sends can be read back.
class DisplayOnFile : public testing::Test {
protected:
    void open(const char* locale, const char* terminal_type = "xterm-256color",
              ColourRequest colour = ColourRequest::automatic)
    {
        // The temporary file goes away by itself when it is closed in TearDown.
        m_output = std::tmpfile();
        m_input = std::fopen("/dev/null", "r");
        ASSERT_NE(m_output, nullptr);
        ASSERT_NE(m_input, nullptr);
        m_display = TerminalDisplay::open(m_output, m_input, terminal_type, colour,
                                          glyph_set_of_locale(locale, nullptr, nullptr));
        ASSERT_NE(m_display, nullptr);
        // A plain file has no window size to ask for, so the size is set here; the screen fits it
        // exactly.
        m_display->resize(80, 25);
        // Drops anything written while opening, so that a test's first sent() starts with its own
        // output.
        sent();
    }

    // Runs also when SetUp skipped the test or open stopped early, hence the null checks, as
    // fclose must not be given a null pointer. The display is destroyed first because it was
    // opened on these files.
    void TearDown() override
    {
        m_display.reset();
        if (m_output != nullptr)
            std::fclose(m_output);
        if (m_input != nullptr)
            std::fclose(m_input);
    }

    // The bytes sent since the last call.
    std::string sent()
    {
        // pread reads the file descriptor and would miss bytes still waiting in the stdio buffer.
        std::fflush(m_output);
        std::string bytes;
        char buffer[4096];
        for (;;) {
            // pread takes its own offset and leaves the file position alone, so the display's next
            // write still lands at the end of the file.
            const ssize_t count = pread(fileno(m_output), buffer, sizeof buffer, m_read_offset);
            // Zero is the end of the file and a negative count is an error; both end the reading.
            if (count <= 0)
                break;
            bytes.append(buffer, static_cast<std::size_t>(count));
            m_read_offset += count;
        }
        return bytes;
    }

    // The common test picture: light grey on blue (0x17), a title in bright white (0x1F) at the
    // top left, and two box characters at column 26 of row 4. The codes 0xC9 and 0xCD are the code
    // page 437 forms of U+2554 and U+2550. Cursor positions are column first and count from 1.
    static Screen blue_screen_with_title()
    {
        Screen screen;
        screen.set_attribute(0x17);
        screen.clear();
        screen.move_cursor(26, 4);
        screen.put_char(0xC9);
        screen.put_char(0xCD);
        screen.set_attribute(0x1F);
        screen.move_cursor(1, 1);
        screen.write("Title");
        screen.set_attribute(0x17);
        // The cursor is left at the start of the bottom row in light grey, where tests that write
        // on continue.
        screen.move_cursor(1, 25);
        return screen;
    }

    std::unique_ptr<TerminalDisplay> m_display;
    std::FILE* m_output = nullptr;
    std::FILE* m_input = nullptr;
    // Where sent() goes on reading; it is kept between calls so that no byte is returned twice.
    off_t m_read_offset = 0;
};

TEST_F(DisplayOnFile, an_unchanged_screen_sends_nothing)
{
    open("C.UTF-8");
    Screen screen = blue_screen_with_title();
    m_display->present(screen);
    EXPECT_NE(sent().find("Title"), std::string::npos);
    m_display->present(screen);
    EXPECT_EQ(sent(), "");

    screen.move_cursor(40, 12);
    screen.put_char('X');
    m_display->present(screen);
    const std::string one_cell = sent();
    EXPECT_NE(one_cell.find('X'), std::string::npos);
    // Leaves room for a cursor motion, a colour and the character, but not for a redrawn row of 80
    // cells.
    EXPECT_LT(one_cell.size(), 40u) << one_cell;
}

// What a terminal would show of the bytes: escape sequences, character set
// switches, palette settings and cursor motions taken out.
std::string visible_text(const std::string& bytes)
{
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Unsigned, so that the bytes of a UTF-8 character, all 0x80 or above, pass the test for
        // visible text below, while shifts such as 0x0e fall under 0x20 and are left out.
        const unsigned char byte = static_cast<unsigned char>(bytes[i]);
        if (byte == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == '[') {
            // Skips ESC [ and then runs to the final byte, which lies between 0x40 and 0x7e. In
            // ESC [ 4 4 m A the inner loop stops on m, and the for loop's own step moves on to A.
            i += 2;
            while (i < bytes.size() && (bytes[i] < 0x40 || bytes[i] > 0x7e))
                ++i;
        } else if (byte == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == ']') {
            // A palette setting, ended by BEL or ESC \.
            while (i < bytes.size() && bytes[i] != '\a' && !(bytes[i] == '\\' && bytes[i - 1] == 0x1b))
                ++i;
        } else if (byte == 0x1b) {
            // Together with the for loop's step this passes over three bytes.
            i += 2;  // ESC ( B and the like
        } else if (byte >= 0x20) {
            text += static_cast<char>(byte);
        }
    }
    return text;
}

TEST_F(DisplayOnFile, a_changed_digit_sends_that_digit_alone)
{
    open("C.UTF-8");
    Screen screen = blue_screen_with_title();
    screen.set_attribute(0x1F);
    // The \b puts the cursor back on the 0, so the next character written replaces that digit
    // instead of following it.
    screen.write("Selection: 0\b");
    m_display->present(screen);
    sent();

    screen.write("1\b");
    m_display->present(screen);
    const std::string bytes = sent();
    EXPECT_EQ(visible_text(bytes), "1") << bytes;

    screen.write("1\b");
    m_display->present(screen);
    // The cell and the cursor both end up as they were, so not even a cursor motion is due.
    EXPECT_EQ(sent(), "") << "the digit written again changes nothing";
}

TEST_F(DisplayOnFile, a_screen_drawn_afresh_sends_only_what_differs)
{
    open("C.UTF-8");
    // Clears and redraws everything, as a program does that keeps no track of what changed. The
    // items stand on rows 4, 6 and so on to 18, numbered by row / 2 - 1, which gives 1 to 8.
    const auto draw_menu = [](Screen& screen, const char* status) {
        screen.set_attribute(0x17);
        screen.clear();
        for (int row = 4; row <= 18; row += 2) {
            screen.move_cursor(5, row);
            screen.print("%d  - Menu item", {row / 2 - 1});
        }
        screen.move_cursor(1, 25);
        screen.set_attribute(0x1F);
        screen.write(status);
    };
    Screen screen;
    draw_menu(screen, "Selection: 0\b");
    m_display->present(screen);
    EXPECT_NE(visible_text(sent()).find("Menu item"), std::string::npos);

    // The menu rows are cleared and written again with the same contents before the display sees
    // them, so they count as unchanged.
    draw_menu(screen, "Enter drive: C\b");
    m_display->present(screen);
    const std::string text = visible_text(sent());
    // The search leaves out the word Enter, because its second e falls on the second e of
    // Selection, in the same colour, and may be skipped. From the d on, the letters differ from
    // the old ones.
    EXPECT_NE(text.find("drive: C"), std::string::npos) << text;
    EXPECT_EQ(text.find("Menu"), std::string::npos) << text;
}

TEST(Display, sends_nothing_before_its_first_present)
{
    std::FILE* output = std::tmpfile();
    std::FILE* input = std::fopen("/dev/null", "r");
    ASSERT_NE(output, nullptr);
    ASSERT_NE(input, nullptr);
    auto display =
        TerminalDisplay::open(output, input, "xterm-256color", ColourRequest::automatic, GlyphSet::unicode);
    ASSERT_NE(display, nullptr);
    // The terminal counts as taken over only once something has been presented.
    EXPECT_FALSE(display->taken_over());
    display.reset();
    std::fflush(output);
    // After the flush, a position of 0 means that neither opening nor destroying the display wrote
    // a byte.
    EXPECT_EQ(std::ftell(output), 0) << "opened and closed without a present";
    std::fclose(output);
    std::fclose(input);
}

TEST_F(DisplayOnFile, knows_whether_the_terminal_gives_the_users_screen_back)
{
    open("C.UTF-8", "xterm-256color");
    EXPECT_TRUE(m_display->restores_screen());
    m_display.reset();
    open("C.UTF-8", "linux");
    EXPECT_FALSE(m_display->restores_screen());
}

TEST_F(DisplayOnFile, blue_screen_in_sixteen_colours_with_unicode_boxes)
{
    open("C.UTF-8", "xterm-16color");
    m_display->present(blue_screen_with_title());
    const std::string bytes = sent();
    EXPECT_EQ(m_display->colours(), ColourSupport::sixteen);
    EXPECT_NE(bytes.find("\x1b[44m"), std::string::npos);  // blue background
    EXPECT_NE(bytes.find("\x1b[37m"), std::string::npos);  // light grey
    EXPECT_NE(bytes.find("\x1b[97m"), std::string::npos);  // bright white
    EXPECT_NE(bytes.find("\u2554\u2550"), std::string::npos);
}

// With eight colours, light grey and bright white share the same base colour. The bright one is
// told apart by bold, sent after a reset as ESC [ 0 ; 1 m, and the sixteen-colour code 97 must not
// appear.
TEST_F(DisplayOnFile, eight_colours_make_the_bright_colour_bold)
{
    open("C.UTF-8", "xterm");
    m_display->present(blue_screen_with_title());
    const std::string bytes = sent();
    EXPECT_EQ(m_display->colours(), ColourSupport::eight);
    EXPECT_NE(bytes.find("\x1b[0;1m"), std::string::npos) << bytes;
    EXPECT_EQ(bytes.find("\x1b[97m"), std::string::npos);
}

TEST_F(DisplayOnFile, line_drawing_outside_a_utf8_locale)
{
    open("C");
    m_display->present(blue_screen_with_title());
    const std::string bytes = sent();
    EXPECT_EQ(m_display->glyphs(), GlyphSet::line_drawing);
    // xterm's line drawing set: ESC ( 0 switches to it; l is the upper
    // left corner, q the horizontal line.
    EXPECT_NE(bytes.find("\x1b(0"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("lq"), std::string::npos) << bytes;
    // U+2554 and U+2550 both begin with the bytes E2 95 in UTF-8, so this rules out either of
    // them.
    EXPECT_EQ(bytes.find("\xe2\x95"), std::string::npos);
}

TEST_F(DisplayOnFile, a_vt100_gets_its_own_line_drawing_without_padding)
{
    open("C", "vt100");
    m_display->present(blue_screen_with_title());
    const std::string bytes = sent();
    EXPECT_EQ(m_display->colours(), ColourSupport::none);
    // The description's delays ("$<5>") are never sent as text.
    EXPECT_EQ(bytes.find("$<"), std::string::npos) << bytes;
    // The line drawing set is made the second one, then shifted in.
    EXPECT_NE(bytes.find("\x1b)0"), std::string::npos) << bytes;
    // The byte 0x0e is shift out, which selects the second character set; l and q directly behind
    // it are then drawn as the corner and the line.
    EXPECT_NE(bytes.find("\x0elq"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("Title"), std::string::npos) << bytes;
}

// How many of the bytes set the terminal's palette.
std::size_t palette_bytes(const std::string& bytes)
{
    std::size_t count = 0;
    // Each setting is counted from its ESC ] 4 ; through the closing ESC \, the + 2 being that
    // terminator. For entry 19 set to rgb:00/00/AA the terminator is found 19 bytes after the
    // start, which makes 21.
    for (std::size_t start = bytes.find("\x1b]4;"); start != std::string::npos; start = bytes.find("\x1b]4;", start + 1))
        count += bytes.find("\x1b\\", start) + 2 - start;
    return count;
}

TEST_F(DisplayOnFile, a_repaint_clears_to_the_common_blank_and_sends_the_rest)
{
    open("C.UTF-8");
    m_display->present(blue_screen_with_title());
    const std::string bytes = sent();
    // Cleared in blue, where the terminal clears in the colour it draws in:
    // of the 2,000 cells only the title and the two box cells are sent.
    const std::size_t clear = bytes.find("\x1b[H\x1b[2J");
    ASSERT_NE(clear, std::string::npos) << bytes;
    // Searching backwards from the clear shows that blue was chosen before it; a clear sent first
    // would leave blanks in another colour.
    EXPECT_NE(bytes.rfind("\x1b[48;5;19m", clear), std::string::npos) << bytes;
    EXPECT_EQ(visible_text(bytes.substr(clear)), "Title\u2554\u2550") << bytes;
    // Besides the palette settings, which come once a run.
    EXPECT_LT(bytes.size() - palette_bytes(bytes), 150u) << bytes;
}

TEST_F(DisplayOnFile, a_larger_terminal_is_cleared_in_its_own_colours)
{
    open("C.UTF-8");
    m_display->resize(100, 30);
    m_display->present(blue_screen_with_title());
    const std::string bytes = sent();
    const std::size_t clear = bytes.find("\x1b[H\x1b[2J");
    ASSERT_NE(clear, std::string::npos) << bytes;
    // Clearing in blue here would also colour columns 81 to 100 and rows 26 to 30, which lie
    // outside the 80x25 screen.
    EXPECT_EQ(bytes.rfind("48;5;19m", clear), std::string::npos) << "cleared in blue beyond the screen: " << bytes;
    // Each blue row is drawn, its blanks cleared only as far as the screen
    // goes: the rows are sent in full.
    EXPECT_EQ(bytes.find("\x1b[K"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("Title"), std::string::npos);
}

TEST_F(DisplayOnFile, monochrome_on_request)
{
    open("C.UTF-8", "xterm-256color", ColourRequest::monochrome);
    m_display->present(blue_screen_with_title());
    const std::string bytes = sent();
    EXPECT_EQ(m_display->colours(), ColourSupport::none);
    EXPECT_EQ(bytes.find("44m"), std::string::npos);
    EXPECT_EQ(bytes.find("48;"), std::string::npos);
    // Without colours, the bright title is still set apart by bold.
    EXPECT_NE(bytes.find("\x1b[0;1m"), std::string::npos) << bytes;
}

// The PC's colours where the terminal has more than sixteen: the sequences
// each sends for the blue background, the light grey and the white, and
// whether it sets its palette to them first.
struct PcColourCase {
    const char* terminal_type;
    ColourRequest request;
    ColourSupport support;
    const char* blue;
    const char* light_grey;
    const char* white;
    const char* palette;  // the blue's palette setting; nullptr: none
};

void PrintTo(const PcColourCase& c, std::ostream* out)
{
    *out << c.terminal_type << (c.request == ColourRequest::direct ? " with COLORTERM" : "");
}

// GoogleTest allows no hyphens in test names, so they become underscores. The suffix keeps names
// unique, since xterm-256color is listed both with and without the direct request.
std::string pc_colour_case_name(const testing::TestParamInfo<PcColourCase>& info)
{
    std::string name = info.param.terminal_type;
    std::replace(name.begin(), name.end(), '-', '_');
    return info.param.request == ColourRequest::direct ? name + "_with_colorterm" : name;
}

// DisplayOnFile already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class PcColours : public DisplayOnFile, public testing::WithParamInterface<PcColourCase> {
protected:
    void SetUp() override
    {
        m_type = GetParam().terminal_type;
        // Opens a display just to learn whether the description exists, and drops it again without
        // presenting anything. Only xterm-direct is probed; the other direct cases use the
        // ordinary xterm descriptions.
        if (GetParam().support == ColourSupport::direct && std::string(m_type) == "xterm-direct"
            && TerminalDisplay::open(stdout, stdin, m_type, ColourRequest::automatic, GlyphSet::unicode) == nullptr)
            GTEST_SKIP() << "no description of xterm-direct here (Debian: ncurses-term)";
    }
    const char* m_type = nullptr;
};

TEST_P(PcColours, the_screen_is_drawn_in_the_pcs_own_colours)
{
    open("C.UTF-8", m_type, GetParam().request);
    EXPECT_EQ(m_display->colours(), GetParam().support);
    m_display->present(blue_screen_with_title());
    const std::string bytes = sent();
    const std::size_t blue = bytes.find(GetParam().blue);
    ASSERT_NE(blue, std::string::npos) << bytes;
    EXPECT_NE(bytes.find(GetParam().light_grey), std::string::npos) << bytes;
    EXPECT_NE(bytes.find(GetParam().white), std::string::npos) << bytes;
    EXPECT_EQ(bytes.find("\x1b[97m"), std::string::npos) << bytes;
    if (GetParam().palette == nullptr) {
        EXPECT_EQ(bytes.find("\x1b]4;"), std::string::npos) << bytes;
        // The rest concerns terminals whose palette is set, which this case does not expect.
        return;
    }
    // Each entry is set before it is first drawn in, and once; closing
    // gives the terminal its own palette back.
    const std::size_t palette = bytes.find(GetParam().palette);
    ASSERT_NE(palette, std::string::npos) << bytes;
    EXPECT_LT(palette, blue) << bytes;
    EXPECT_EQ(bytes.find(GetParam().palette, palette + 1), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("\x1b]4;248;rgb:AA/AA/AA\x1b\\"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("\x1b]4;231;rgb:FF/FF/FF\x1b\\"), std::string::npos) << bytes;
    EXPECT_NE(m_display->reset_sequence().find("\x1b]104\a"), std::string::npos);
    m_display->close();
    EXPECT_NE(sent().find("\x1b]104\a"), std::string::npos);
}

// The PC's blue is 0000AA and its light grey AAAAAA, and AA is the 170 in the direct sequences. In
// the 256-colour palette, entry 19 is 16 + 3, the fourth blue level of the colour cube (AF), entry
// 248 is the grey 8 + 16 * 10 = 168 (A8), and entry 231 is the cube's last, white. The
// xterm-direct case expects colons with an empty field after the 2.
INSTANTIATE_TEST_SUITE_P(
    Terminals, PcColours,
    testing::Values(
        // 256 colours: the nearest entries, #0000AF, #A8A8A8 and #FFFFFF;
        // xterm sets them to the PC's #0000AA and #AAAAAA, tmux cannot.
        PcColourCase{"xterm-256color", ColourRequest::automatic, ColourSupport::palette_256, "\x1b[48;5;19m",
                     "\x1b[38;5;248m", "\x1b[38;5;231m", "\x1b]4;19;rgb:00/00/AA\x1b\\"},
        PcColourCase{"tmux-256color", ColourRequest::automatic, ColourSupport::palette_256, "\x1b[48;5;19m",
                     "\x1b[38;5;248m", "\x1b[38;5;231m", nullptr},
        // 24-bit colour, which the environment vouches for even where the
        // description has eight colours, or the description itself gives.
        PcColourCase{"xterm-256color", ColourRequest::direct, ColourSupport::direct, "\x1b[48;2;0;0;170m",
                     "\x1b[38;2;170;170;170m", "\x1b[38;2;255;255;255m", nullptr},
        PcColourCase{"xterm", ColourRequest::direct, ColourSupport::direct, "\x1b[48;2;0;0;170m",
                     "\x1b[38;2;170;170;170m", "\x1b[38;2;255;255;255m", nullptr},
        PcColourCase{"xterm-direct", ColourRequest::automatic, ColourSupport::direct, "\x1b[48:2::0:0:170m",
                     "\x1b[38:2::170:170:170m", "\x1b[38:2::255:255:255m", nullptr}),
    pc_colour_case_name);

TEST_F(DisplayOnFile, the_palette_is_set_again_after_a_suspension)
{
    open("C.UTF-8", "xterm-256color");
    const Screen screen = blue_screen_with_title();
    m_display->present(screen);
    sent();
    m_display->suspend();
    EXPECT_NE(sent().find("\x1b]104\a"), std::string::npos);
    m_display->resume();
    // The screen is the same as before, but suspending gave the terminal its own palette back, so
    // the entries have to be sent once more.
    m_display->present(screen);
    const std::string bytes = sent();
    EXPECT_NE(bytes.find("\x1b]4;19;rgb:00/00/AA\x1b\\"), std::string::npos) << bytes;
}

TEST_F(DisplayOnFile, a_terminal_without_colour_stays_so_whatever_the_environment_says)
{
    open("C", "vt100", ColourRequest::direct);
    m_display->present(blue_screen_with_title());
    EXPECT_EQ(m_display->colours(), ColourSupport::none);
    // ESC [ 48 ; 2 ; would start a 24-bit background colour, which the direct request must not
    // bring about here.
    EXPECT_EQ(sent().find("48;2;"), std::string::npos);
}

TEST_F(DisplayOnFile, too_small_a_terminal_gets_a_notice_then_the_screen_again)
{
    open("C.UTF-8");
    const Screen screen = blue_screen_with_title();
    m_display->present(screen);
    sent();
    m_display->resize(60, 20);
    m_display->present(screen);
    const std::string notice = sent();
    EXPECT_NE(notice.find("at least 80x24; this one"), std::string::npos) << notice;
    EXPECT_NE(notice.find("60x20"), std::string::npos) << notice;
    EXPECT_EQ(notice.find("Title"), std::string::npos);

    // Exactly the smallest size the notice asks for, one row less than the screen has. The
    // screen's contents have not changed, but the title must be sent again because the notice took
    // its place.
    m_display->resize(80, 24);
    m_display->present(screen);
    EXPECT_NE(sent().find("Title"), std::string::npos);
}

TEST_F(DisplayOnFile, the_reset_sequence_leaves_the_alternate_screen)
{
    open("C.UTF-8");
    // The sequence can be had right after opening, before anything is presented.
    EXPECT_NE(m_display->reset_sequence().find("\x1b[?1049l"), std::string::npos);
}

}  // namespace
}  // namespace zuz::frontend::terminal
