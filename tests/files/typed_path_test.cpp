/*
 * Types scripted keys at the path prompt and checks the answer, the entry and the files on the
 * host drive afterwards. A dialogue is set up in order: the session, the host files and the queued
 * keys first, then ask_path, which reads those keys. The cutting of an entry to its directory is
 * checked on plain strings, without a session. One test finds the number of the host call that
 * opens a file, then runs the same dialogue again with that call failing.
 */
#include "files/typed_path.h"

#include <gtest/gtest.h>

#include <string>

#include "files/drive_check.h"
#include "support/faulty_file_system.h"
#include "state/session.h"
#include "support/fault_sweep.h"
#include "support/test_session.h"

namespace zuz {
namespace {

using testing::TestSession;

TEST(TypedPath, the_directory_part_is_cut_at_the_last_backslash)
{
    const struct {
        std::string_view entry;
        std::string_view directory;
    } cases[] = {
        {"C:\\PLOTS\\OUT.PLT", "C:\\PLOTS"}, {"C:\\OUT.PLT", "C:\\"},   {"C:\\", "C:\\"},
        {"C:\\PLOTS\\", "C:\\PLOTS"},         {"OUT.PLT", "OUT.PLT"},     {"A\\B", "A"},
        {"\\X", ""},                          {"C:\\A\\B\\C.D", "C:\\A\\B"}, {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(directory_part(c.entry), c.directory) << c.entry;
}

// One run of the prompt. Names in angle brackets in the typed text stand for single keys; the
// other characters are typed as they are.
struct Dialogue {
    std::string_view typed;
    PathKind kind;
    PathAnswer answer;
    std::string_view entry;  // the entry returned
};

TEST(TypedPath, answers_for_each_road)
{
    // The same key means different things by place and kind. F1 at the prompt abandons the entry
    // and returns it empty, even after abc was typed, but at the overwrite question it keeps the
    // file and the entry. A bare Enter is empty for a file and refused for a directory.
    const Dialogue cases[] = {
        {"c:\\work\\new.plt<Enter>", PathKind::file, PathAnswer::accepted, "C:\\WORK\\NEW.PLT"},
        {"c:\\work\\old.plt<Enter>Y", PathKind::file, PathAnswer::overwrite, "C:\\WORK\\OLD.PLT"},
        {"c:\\work\\old.plt<Enter><Space>", PathKind::file, PathAnswer::overwrite, "C:\\WORK\\OLD.PLT"},
        {"c:\\work\\old.plt<Enter>N", PathKind::file, PathAnswer::kept, "C:\\WORK\\OLD.PLT"},
        {"c:\\work\\old.plt<Enter><F1>", PathKind::file, PathAnswer::kept, "C:\\WORK\\OLD.PLT"},
        {"c:\\nodir\\x.plt<Enter>N", PathKind::file, PathAnswer::refused, "C:\\NODIR\\X.PLT"},
        {"x.plt<Enter>", PathKind::file, PathAnswer::refused, "X.PLT"},
        {"<Enter>", PathKind::file, PathAnswer::empty, ""},
        {"abc<F1>", PathKind::file, PathAnswer::abandoned, ""},
        {"c:\\work<Enter>", PathKind::directory, PathAnswer::accepted, "C:\\WORK"},
        {"<Enter>", PathKind::directory, PathAnswer::refused, ""},
        {"c:\\new<Enter>Y", PathKind::directory, PathAnswer::accepted, "C:\\NEW"},
        {"<F1>", PathKind::directory, PathAnswer::abandoned, ""},
    };
    for (const Dialogue& c : cases) {
        // A new session for each row, so that no file, directory or unread key of one dialogue
        // reaches the next.
        TestSession t;
        install_critical_error_handler(t.session);
        t.make_host_directory('C', "WORK");
        t.write_host_file('C', "WORK/OLD.PLT", "old");
        t.console.type(c.typed);
        const TypedPath typed = ask_path(t.session, {"Enter file path and name: ", "", c.kind});
        EXPECT_EQ(typed.answer, c.answer) << c.typed;
        EXPECT_EQ(typed.entry, c.entry) << c.typed;
        // A key left over would mean that a question the row answers was never asked, such as the
        // N after an existing file.
        EXPECT_FALSE(t.console.keys_left()) << c.typed;
        // Holds for the overwrite rows too: ask_path reports the consent and leaves the file's
        // contents alone.
        EXPECT_EQ(t.read_host_file('C', "WORK/OLD.PLT"), "old");
    }
}

// The overwrite question comes in the colour current when it is asked:
// bright after the prompt, normal once the check has asked something (here
// the insert-disk prompt).
TEST(TypedPath, the_overwrite_question_keeps_the_colour_it_finds)
{
    for (const bool disk_prompt : {false, true}) {
        TestSession t;
        install_critical_error_handler(t.session);
        t.mount_diskette('A', testing::Disk::out);
        if (disk_prompt) {
            t.console.type("a:\\old.plt<Enter>");
            // Runs once the path has been entered, so the drive is still empty when the check
            // first looks at it. The 1 typed next answers the insert-disk prompt, and the check
            // then finds the file.
            t.console.then([&t] {
                t.insert_disk('A');
                t.write_host_file('A', "OLD.PLT", "old");
            });
            t.console.type("1");
        } else {
            t.write_host_file('C', "OLD.PLT", "old");
            t.console.type("c:\\old.plt<Enter>");
        }
        std::string text;
        std::string attributes;
        // The row is copied between the path and the Y, while the question is still waiting on the
        // screen; after ask_path returns it may show something else.
        t.console.then([&] {
            text = t.row_text(25);
            attributes = t.row_attributes(25);
        });
        t.console.type("Y");
        EXPECT_EQ(ask_path(t.session, {"Enter file path and name: ", "", PathKind::file}).answer,
                  PathAnswer::overwrite);
        EXPECT_EQ(text.substr(0, 31), "File exists.  Overwrite? (Y/N) ");
        // The question is 31 characters long with its final space, so the attributes compared are
        // those of its own text and not of the rest of the row.
        EXPECT_EQ(attributes.substr(0, 31), std::string(31, disk_prompt ? 'n' : 'B')) << disk_prompt;
    }
}

// A file that is there but could not be looked for, the drive failing just
// then, is neither taken for none, which would have it overwritten unasked,
// nor said to exist.
TEST(TypedPath, a_file_that_could_not_be_looked_for_is_not_used)
{
    // Starts with an answer other than the expected one, so a dialogue that never stored its
    // result fails the test.
    TypedPath typed{PathAnswer::abandoned, {}};
    const testing::FaultScenario dialogue{
        .prepare =
            [](TestSession& t) {
                install_critical_error_handler(t.session);
                t.make_host_directory('C', "WORK");
                t.write_host_file('C', "WORK/OLD.PLT", "old");
                // The Y is there to be taken if the overwrite question is asked: a file wrongly
                // found would then show as overwrite, not unknown.
                t.console.type("c:\\work\\old.plt<Enter>Y");
            },
        .operation =
            [&typed](TestSession& t) {
                typed = ask_path(t.session, {"Enter file path and name: ", "", PathKind::file});
            },
    };
    // The number fits the second run only because that run uses the same prepare and operation in
    // a new session, and so makes the same host calls. A change to either lambda applies to both
    // runs.
    const int nth = testing::call_opening(dialogue, "OLD.PLT");
    ASSERT_GT(nth, 0);
    TestSession t;
    dialogue.prepare(t);
    t.host.fail(std::nullopt, nth, testing::HostFault::io_error);
    dialogue.operation(t);
    EXPECT_EQ(typed.answer, PathAnswer::unknown);
    EXPECT_EQ(typed.entry, "C:\\WORK\\OLD.PLT");
    EXPECT_EQ(t.read_host_file('C', "WORK/OLD.PLT"), "old");
    EXPECT_FALSE(testing::shown_on_status_line(t, "File exists."));
}

TEST(TypedPath, the_initial_text_is_offered_for_editing)
{
    TestSession t;
    // The three backspaces take ZUZ off the end of the offered text and X replaces it, giving
    // C:\CP10\X. N then declines to have the missing directory made, which is why the answer is
    // refused though the entry is returned.
    t.console.type("<End><BS><BS><BS>X<Enter>N");
    const TypedPath typed = ask_path(t.session, {"Enter ZUZ drivers path: ", "C:\\CP10\\ZUZ", PathKind::directory});
    EXPECT_EQ(typed.answer, PathAnswer::refused);
    EXPECT_EQ(typed.entry, "C:\\CP10\\X");
}

}  // namespace
}  // namespace zuz
