/*
 * Checks the recording of a run as a cast: a JSON header line, then one line per event with its
 * time, the letter o and the escaped terminal output. json_string is tested alone, CastRecorder
 * through show, and CastingFrontEnd as a wrapper that records the screen while it passes calls to
 * the front end inside it. A StringOutput collects the text, which lines_of splits for comparison.
 */
#include "frontend/terminal/cast_recorder.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "support/screen_cells.h"
#include "support/text_lines.h"

namespace zuz::frontend::terminal {
namespace {

using platform::Cell;
using platform::PcKey;
using platform::Screen;
using zuz::testing::lines_of;
using zuz::testing::put_cell;

// A front end with two keys that takes no time.
class TwoKeys final : public FrontEnd {
public:
    std::optional<PcKey> next_key(const Screen&) override
    {
        if (m_keys_left == 0)
            return std::nullopt;
        --m_keys_left;
        return PcKey::ascii('Y');
    }
    // Returns at once, so the two seconds seen in the recorded times come from the length asked
    // for and not from a clock.
    void wait_ms(const Screen&, int, bool) override {}
    void tone_on(const Screen&, int) override {}
    void tone_off() override {}
    void finish(const Screen&) override { finished = true; }

    bool finished = false;

private:
    int m_keys_left = 2;
};

TEST(CastRecorder, JsonStringsEscapeQuotesBackslashesAndControls)
{
    EXPECT_EQ(json_string("a\"b\\c"), "\"a\\\"b\\\\c\"");
    // DEL is escaped along with the controls below 0x20, though JSON itself would let it stand.
    EXPECT_EQ(json_string("\x1b[0m\a\x7f"), "\"\\u001b[0m\\u0007\\u007f\"");
    EXPECT_EQ(json_string("\xe2\x95\x94"), "\"\xe2\x95\x94\"");  // UTF-8 stays as it is
}

TEST(CastRecorder, TheFirstEventDrawsTheWholeScreenThenOnlyWhatChanged)
{
    StringOutput out;
    CastRecorder recorder(out, CastTiming::scripted);
    Screen screen;
    put_cell(screen, 1, 1, Cell{0xC9, 0x1F});  // a bright box corner on blue
    // The column comes first here but second in the terminal's own sequence, so this position ends
    // the event as 25;5H.
    screen.move_cursor(5, 25);
    recorder.show(screen);
    recorder.show(screen);  // nothing changed: no event
    put_cell(screen, 3, 2, Cell{'x', 0x17});
    put_cell(screen, 4, 2, Cell{'y', 0x17});
    recorder.show(screen);

    const std::vector<std::string> lines = lines_of(out.str());
    // Three calls of show give the header and two events, as the second call found nothing to
    // draw.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "{\"version\": 2, \"width\": 80, \"height\": 25, \"title\": \"zuz-install\", "
                        "\"env\": {\"TERM\": \"xterm-256color\"}}");
    // Clear, the corner bright white on blue, the rest of the screen in the
    // terminal's own colours, the cursor.
    EXPECT_EQ(lines[1].rfind("[0.000000, \"o\", \"\\u001b[0m\\u001b[H\\u001b[2J\\u001b[1;1H\\u001b[0;97;44m\xe2\x95\x94"
                             "\\u001b[0m ",
                             0),
              0u)
        << lines[1];
    EXPECT_NE(lines[1].find("\\u001b[2;1H "), std::string::npos);
    EXPECT_TRUE(lines[1].ends_with("  \\u001b[25;5H\"]")) << lines[1];
    // The two new cells are neighbours with one attribute, so a single motion and a single colour
    // setting serve both. The cursor is then put back to where the screen has it.
    EXPECT_EQ(lines[2], "[0.000000, \"o\", \"\\u001b[2;3H\\u001b[0;37;44mxy\\u001b[25;5H\"]");
}

TEST(CastRecorder, AScriptedRunIsTimedByItsPausesAndAPaceForKeys)
{
    StringOutput out;
    auto keys = std::make_unique<TwoKeys>();
    // Taken before the pointer is moved away; the object itself stays where it is, owned by
    // front_end, so the reference holds as long as front_end lives.
    TwoKeys& inner = *keys;
    CastingFrontEnd front_end(std::move(keys), out, CastTiming::scripted);
    Screen screen;
    screen.write("title");
    front_end.wait_ms(screen, 2000, false);
    screen.write("!");
    front_end.tone_on(screen, 800);
    front_end.wait_ms(screen, 500, true);
    front_end.tone_off();
    EXPECT_TRUE(front_end.next_key(screen));
    screen.write("?");
    EXPECT_TRUE(front_end.next_key(screen));
    front_end.finish(screen);
    EXPECT_TRUE(inner.finished);

    std::vector<std::string> times;
    // The header starts with a brace and is skipped. The time is what stands between the bracket
    // and the first comma.
    for (const std::string& line : lines_of(out.str()))
        if (line.starts_with("["))
            times.push_back(line.substr(1, line.find(',') - 1) + (line.find("\\u0007") != std::string::npos ? " bell" : ""));
    // The title is drawn at 0, and the 2000 ms wait puts both the "!" and the bell at 2.0. The 500
    // ms wait and the first key lie between the bell and the "?", which comes at 2.9. The last key
    // and finish change nothing on the screen and add no event.
    const std::vector<std::string> expected = {"0.000000", "2.000000", "2.000000 bell", "2.900000"};
    EXPECT_EQ(times, expected);
}

}  // namespace
}  // namespace zuz::frontend::terminal
