// Whole runs of the installer from random keys, with the diskette taken out
// and put back, each on fresh drives: C: (fixed), A: (a diskette drive with
// a drivers disk), and beside them a folder that is part of no drive. No
// run may crash or hang (a run ends when its keys do; one that keeps
// pausing without taking keys is a hang), nothing outside the drive folders
// may change, no host descriptor may stay open after the run, and every
// screen of the transcript is 25 rows of 80 characters with 25 rows of
// attributes and a cursor on the screen.
//
// Input: the first byte chooses the drives (see arrange); every byte after
// it is one step (see step_of).
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/launcher/key_script.h"
#include "frontend/recordings/run_console.h"
#include "frontend/scripted/scripted_front_end.h"
#include "frontend/recordings/transcript.h"
#include "platform/host/host_file_system.h"
#include "platform/machine.h"
#include "shell/program.h"
#include "state/session.h"
#include "support/check.h"
#include "support/input.h"
#include "support/sandbox.h"

namespace {

namespace fs = std::filesystem;
using zuz::frontend::DiskChange;
using zuz::frontend::ScriptStep;
using zuz::fuzz::check;
using zuz::fuzz::fail;
using zuz::platform::PcKey;

constexpr std::uint8_t extended_scans[] = {0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x47,
                                           0x48, 0x49, 0x4B, 0x4D, 0x4F, 0x50, 0x51, 0x52, 0x53, 0x75};

// 0x20 to 0x7E and Enter, Esc, BS, Tab: that key; 0x80 + i: the i-th
// extended key above (F1 ... F10, Home, Up, PgUp, Left, Right, End, Down,
// PgDn, Ins, Del, C-End); 0xE0, 0xE1: the diskette of A: out, in; 0xF0 b,
// 0xF1 s: the ASCII byte b, the extended key with scan code s; anything
// else: nothing.
std::vector<ScriptStep> steps_of(std::string_view bytes)
{
    std::vector<ScriptStep> steps;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(bytes[i]);
        const auto key = [&steps](PcKey k) { steps.push_back(ScriptStep::key_step(k, 1)); };
        if ((byte >= 0x20 && byte < 0x7F) || byte == '\r' || byte == 0x1B || byte == '\b' || byte == '\t')
            key(PcKey::ascii(byte));
        else if (byte >= 0x80 && byte < 0x80 + std::size(extended_scans))
            key(PcKey::extended_key(extended_scans[byte - 0x80]));
        else if (byte == 0xE0 || byte == 0xE1)
            steps.push_back(ScriptStep::disk_step('A', byte == 0xE0 ? DiskChange::eject : DiskChange::insert, 1));
        else if ((byte == 0xF0 || byte == 0xF1) && i + 1 < bytes.size()) {
            const auto value = static_cast<std::uint8_t>(bytes[++i]);
            if (byte == 0xF1)
                key(PcKey::extended_key(value));
            else if (value != 0)
                key(PcKey::ascii(value));
        }
    }
    return steps;
}

const std::string outside_secret = "outside every drive";

// The drives of one run in `run/`. Bit 0 of `choice`: CONFIG.SYS and
// AUTOEXEC.BAT on C:; bit 1: the disk out of A: at the start; bit 2: links
// out of the drives where the installer reads and writes; bit 3: a settings
// file for a serial plotter; bit 4: FIFOs where a driver and a start-up
// file are read.
void arrange(const zuz::fuzz::Sandbox& sandbox, std::uint8_t choice)
{
    sandbox.empty_folder("run");
    sandbox.make_directory("run/drive_c");
    sandbox.make_directory("run/drive_a");
    sandbox.make_directory("run/outside");
    sandbox.write("run/outside/secret", outside_secret);
    if (choice & 1) {
        sandbox.write("run/drive_c/CONFIG.SYS", "FILES=30\r\nBUFFERS=20\r\nDEVICE=C:\\OLD\\ZOZUZE.SYS /T\r\n");
        sandbox.write("run/drive_c/AUTOEXEC.BAT", "@ECHO OFF\r\nset rizavod=c:\\old\r\nPATH C:\\DOS\r\n");
    }
    for (const char* driver : {"ZOZUZE.SYS", "EPSONLQC.SYS", "HPGLPLTR.SYS"})
        sandbox.write(std::string("run/drive_a/") + driver, "stand-in driver\r\n");
    if (choice & 4) {
        fs::create_directory_symlink(sandbox.path("run/outside"), sandbox.path("run/drive_c/CP10"));
        fs::create_symlink(sandbox.path("run/outside/secret"), sandbox.path("run/drive_c/AUTOEXEC.SAV"));
        fs::remove(sandbox.path("run/drive_a/HPGLPLTR.SYS"));
        fs::create_symlink(sandbox.path("run/outside/secret"), sandbox.path("run/drive_a/HPGLPLTR.SYS"));
    }
    if (choice & 8)
        sandbox.write("run/drive_c/RADOVIVI.SET", "D:\\ZUZ\n219\nCOM2\nPORTRAIT\nA4\n6\n6\nOFF\nON\nEVEN\n1200\nE\n7\n2\nC\n"
                                                  "\x00\n\x01\n");
    if (choice & 16) {
        fs::remove(sandbox.path("run/drive_a/EPSONLQC.SYS"));
        ::mkfifo(sandbox.path("run/drive_a/EPSONLQC.SYS").c_str(), 0666);
        if (!(choice & 1))
            ::mkfifo(sandbox.path("run/drive_c/CONFIG.SYS").c_str(), 0666);
    }
}

// Fails a run that keeps pausing without taking keys: with none left to
// give, it would never end; once they have run out, the installer must
// make its way out in a few steps.
class PauseLimit final : public zuz::platform::ConsoleClient {
public:
    PauseLimit(zuz::platform::ConsoleClient& inner, int pauses) : m_inner(inner), m_pauses_left(pauses) {}

    std::optional<PcKey> wait_for_key(const zuz::platform::Screen& screen) override
    {
        return m_inner.wait_for_key(screen);
    }
    void wait_ms(const zuz::platform::Screen& screen, int delay_ms, bool tone_sounding) override
    {
        if (--m_pauses_left < 0)
            fail("a run takes keys now and then");
        m_inner.wait_ms(screen, delay_ms, tone_sounding);
    }
    void tone_on(const zuz::platform::Screen& screen, int frequency_hz) override
    {
        m_inner.tone_on(screen, frequency_hz);
    }
    void tone_off() override { m_inner.tone_off(); }

private:
    zuz::platform::ConsoleClient& m_inner;
    int m_pauses_left;
};

std::string run(const zuz::fuzz::Sandbox& sandbox, std::vector<ScriptStep> steps)
{
    zuz::frontend::StringOutput log;
    zuz::frontend::Transcript transcript(log);
    const std::size_t keys = steps.size();
    zuz::frontend::RunConsole console(zuz::frontend::RunEnd::input_closed);
    PauseLimit limited(console, 100 + 10 * static_cast<int>(keys));
    zuz::platform::PosixFileSystem host;
    zuz::platform::Machine machine(limited, host);
    zuz::platform::Dos& dos = machine.dos;
    check(dos.mount('C', sandbox.path("run/drive_c"), zuz::platform::DriveKind::fixed) ==
              zuz::platform::DosError::none,
          "drive C: can be mounted");
    dos.mount('A', sandbox.path("run/drive_a"), zuz::platform::DriveKind::diskette);
    dos.change_directory("C:\\");
    console.set_transcript(&transcript);
    dos.set_events(&transcript);

    zuz::frontend::ScriptedFrontEnd front_end(std::move(steps));
    front_end.set_disk_handler([&dos, &console](char drive, DiskChange change) {
        dos.set_disk_inserted(drive, change == DiskChange::insert);
        console.disk_changed(drive, change);
    });
    console.set_front_end(front_end);
    console.set_on_early_end([&dos] { dos.end_run(); });
    zuz::Session session(machine);
    zuz::run_installer(session);
    console.finish(machine.screen, zuz::frontend::RunEnd::installer_finished);
    return log.str();
}

std::size_t characters(std::string_view utf8)
{
    std::size_t count = 0;
    for (char c : utf8)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

void check_screens(const std::string& transcript)
{
    std::istringstream in(transcript);
    std::string line;
    int screens = 0;
    while (std::getline(in, line)) {
        if (line != "screen")
            continue;
        ++screens;
        for (int row = 0; row < 25; ++row)
            check(std::getline(in, line) && characters(line) == 80, "a screen row has 80 characters", line);
        check(std::getline(in, line) && line == "attr", "attributes follow the screen");
        for (int row = 0; row < 25; ++row)
            check(std::getline(in, line) && line.size() == 80 &&
                      line.find_first_not_of(".nB?") == std::string::npos,
                  "an attribute row has 80 classes", line);
        int column = 0;
        int cursor_row = 0;
        check(std::getline(in, line) && std::sscanf(line.c_str(), "cursor %d %d", &column, &cursor_row) == 2 &&
                  column >= 1 && column <= 80 && cursor_row >= 1 && cursor_row <= 25,
              "the cursor is on the screen", line);
    }
    check(screens > 0, "a run shows a screen");
    check(transcript.ends_with("end\n") || transcript.ends_with("end: terminal input closed\n"),
          "a transcript ends with its end line");
}

std::size_t open_descriptors()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto input = zuz::fuzz::choice_and_bytes(data, size);
    if (!input)
        return 0;
    static const zuz::fuzz::Sandbox sandbox;
    arrange(sandbox, input->choice);
    const std::map<std::string, std::string> outside = sandbox.snapshot("run/outside");
    std::vector<ScriptStep> steps = steps_of(input->rest);
    if (input->choice & 2)
        steps.insert(steps.begin(), ScriptStep::disk_step('A', DiskChange::eject, 1));

    const std::size_t descriptors = open_descriptors();
    const std::string transcript = run(sandbox, std::move(steps));
    check(open_descriptors() == descriptors, "no host descriptor stays open after a run");
    check_screens(transcript);
    check(sandbox.snapshot("run/outside") == outside, "nothing outside the drives changes");
    std::vector<std::string> folders;
    for (const auto& entry : fs::directory_iterator(sandbox.path("run")))
        folders.push_back(entry.path().filename().string());
    std::sort(folders.begin(), folders.end());
    check(folders == std::vector<std::string>{"drive_a", "drive_c", "outside"}, "nothing is made beside the drives");
    return 0;
}
