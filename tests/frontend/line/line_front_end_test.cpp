/*
 * Drives a line-based front end over two pipes: the test writes typed lines into one and reads the
 * printed text and prompts from the other. LineRun::type closes its write end after one text, so
 * next_key meets the end of input and keys_of can loop until it returns nothing. Disk steps reach
 * a handler and keys are returned, but both land in one list so that their order can be compared.
 * The last tests cover echo, beeps and a signal announced through a wake descriptor.
 */
#include "frontend/line/line_front_end.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace zuz::frontend::line {
namespace {

using platform::PcKey;
using platform::Screen;

// A pipe's two ends, closed at the end of the test.
struct Pipe {
    // The signal test sets this to -1 after giving the descriptor away; the destructor's close
    // then fails without touching another descriptor.
    int read_end = -1;
    int write_end = -1;
    Pipe()
    {
        int fds[2];
        EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
        read_end = fds[0];
        write_end = fds[1];
    }
    ~Pipe()
    {
        close_write();
        ::close(read_end);
    }
    void close_write()
    {
        // The reset to -1 below makes a second call do nothing. The destructor calls this again
        // after type has closed the end, and by then the number may belong to another descriptor.
        if (write_end >= 0)
            ::close(write_end);
        write_end = -1;
    }
    void put(const std::string& text) { ASSERT_EQ(::write(write_end, text.data(), text.size()), ssize_t(text.size())); }
    std::string take()
    {
        // The write end is still open here, so a blocking read would wait for ever once the pipe
        // is empty. Non-blocking, read returns -1 and the loop ends.
        fcntl(read_end, F_SETFL, O_NONBLOCK);
        std::string out;
        char bytes[4096];
        for (ssize_t count; (count = ::read(read_end, bytes, sizeof bytes)) > 0;)
            out.append(bytes, static_cast<std::size_t>(count));
        return out;
    }
};

// A front end on two pipes: what the test types, what the front end prints.
struct LineRun {
    // Both pipes are declared before front_end because its initialiser uses their descriptors.
    Pipe input;
    Pipe output;
    LineFrontEnd front_end;
    explicit LineRun(LineFrontEnd::Echo echo = LineFrontEnd::Echo::none, int wake_fd = -1)
        : front_end(input.read_end, output.write_end, wake_fd, terminal::GlyphSet::unicode, echo)
    {
    }
    void type(const std::string& text)
    {
        // The text goes in whole before anything reads it, so it must fit in the pipe's buffer or
        // the write would block.
        input.put(text);
        input.close_write();
    }
};

Screen question(const char* text)
{
    Screen screen;
    // The cursor is left just after the text, so the 19 characters of "Continue? (Y/N) Yes" put it
    // at column 20.
    screen.move_cursor(1, 25);
    screen.write(text);
    return screen;
}

struct Steps {
    std::vector<std::string> taken;  // key and disk tokens, in order
};

// The keys the front end gives for the typed input, until it gives none.
std::vector<std::string> keys_of(LineFrontEnd& front_end, const Screen& screen, Steps& steps)
{
    // The handler runs inside next_key, before the key after the disk step is returned, and it
    // keeps a reference to steps.
    front_end.set_disk_handler(
        [&steps](char drive, DiskChange change) { steps.taken.push_back(disk_token(drive, change)); });
    while (const std::optional<PcKey> key = front_end.next_key(screen))
        steps.taken.push_back(key_token(*key));
    return steps.taken;
}

TEST(TypedLine, is_a_line_of_a_key_script_and_a_blank_line_is_enter)
{
    struct Case {
        const char* line;
        std::vector<std::string> tokens;
    };
    // A line of only blanks or a carriage return is Enter, while a line with only a comment gives
    // no steps. Unbracketed "ab" is two keys.
    const Case cases[] = {
        {"", {"<Enter>"}},
        {"  \t\r", {"<Enter>"}},
        {"1 1 2 M 2", {"1", "1", "2", "M", "2"}},
        {"<Eject:A> 2  # the insert-disk prompt", {"<Eject:A>", "2"}},
        {"<esc> <F1> ab", {"<Esc>", "<F1>", "a", "b"}},
        {"# only a comment", {}},
    };
    for (const Case& c : cases) {
        const ParsedKeyScript parsed = typed_line_steps(c.line);
        ASSERT_FALSE(parsed.error) << c.line;
        std::vector<std::string> tokens;
        for (const ScriptStep& step : parsed.steps)
            tokens.push_back(step.kind == ScriptStep::Kind::key ? key_token(step.key)
                                                                : disk_token(step.drive, step.change));
        EXPECT_EQ(tokens, c.tokens) << c.line;
    }
    EXPECT_TRUE(typed_line_steps("<Nope>").error);
}

TEST(LineFrontEnd, types_each_line_and_ends_with_the_input)
{
    LineRun run;
    // A line that is not a key script takes no key; a line the input ends
    // in without its newline still counts.
    run.type("Y 2\n\n<Wrong>\n<Eject:A>\n# nothing\n<Insert:A> x\n8");
    Steps steps;
    EXPECT_EQ(keys_of(run.front_end, question("Continue? (Y/N) Yes"), steps),
              (std::vector<std::string>{"Y", "2", "<Enter>", "<Eject:A>", "<Insert:A>", "x", "8"}));
    const std::string printed = run.output.take();
    // Adding 6, the length of "keys> ", keeps the first prompt in the compared text.
    EXPECT_EQ(printed.substr(0, printed.find("keys> ") + 6), "Continue? (Y/N) Yes\ncursor after \"Yes\", column 20\nkeys> ");
    EXPECT_NE(printed.find("unknown key name <Wrong>"), std::string::npos);
    EXPECT_NE(printed.find("; nothing was typed\nkeys> "), std::string::npos);
    // The end of input leaves the output at the start of a line.
    EXPECT_EQ(printed.back(), '\n');
    EXPECT_EQ(printed.find('\x1B'), std::string::npos);
}

TEST(LineFrontEnd, a_line_with_a_step_refused_takes_none_of_its_keys)
{
    LineRun run;
    // An empty text accepts a step and a message refuses it. The refusal covers the whole line, so
    // the 1 that stands before the eject is not delivered either.
    run.front_end.set_step_check([](const ScriptStep& step) {
        return step.kind == ScriptStep::Kind::disk && step.drive == 'C' ? "<Eject:C>: no diskette" : "";
    });
    run.type("1 <Eject:C> 2\n<Eject:A> 3\n");
    Steps steps;
    EXPECT_EQ(keys_of(run.front_end, question("Selection: 0"), steps),
              (std::vector<std::string>{"<Eject:A>", "3"}));
    EXPECT_NE(run.output.take().find("<Eject:C>: no diskette; nothing was typed\nkeys> "), std::string::npos);
}

TEST(LineFrontEnd, echoes_lines_from_input_that_is_not_a_terminal)
{
    LineRun run(LineFrontEnd::Echo::lines_read);
    // The escape byte comes back as ? and the carriage return is dropped, so the echoed sequence
    // is plain text to a terminal.
    run.type("Y\x1B[2J\r\n");
    Steps steps;
    keys_of(run.front_end, question("Sure?"), steps);
    EXPECT_NE(run.output.take().find("keys> Y?[2J\n"), std::string::npos);
}

TEST(LineFrontEnd, beeps_with_bel_and_tells_the_screen_before_a_pause)
{
    LineRun run;
    const Screen screen = question("Invalid entry.");
    // The expected output has the BEL first, and no cursor line or prompt, since a pause asks for
    // nothing.
    run.front_end.tone_on(screen, 800);
    run.front_end.wait_ms(screen, 1, false);
    EXPECT_EQ(run.output.take(), "\aInvalid entry.\n");
}

TEST(LineFrontEnd, a_termination_signal_ends_the_wait_for_a_line)
{
    Pipe wake;
    LineRun run(LineFrontEnd::Echo::none, wake.read_end);
    wake.read_end = -1;  // the front end's to close
    // Nothing is typed and the input's write end stays open, so next_key has no end of input to
    // return on.
    run.front_end.set_signal_check([] { return SIGTERM; });
    wake.put("x");
    EXPECT_FALSE(run.front_end.next_key(question("Sure?")));
    EXPECT_EQ(run.front_end.ending_signal(), SIGTERM);
    // A pause ends at once too.
    run.front_end.wait_ms(question("Sure?"), 60'000, false);
}

}  // namespace
}  // namespace zuz::frontend::line
