// A machine for unit tests of the platform and the screen routines: keys
// come from a list, time and sound are only counted, the screen can be read
// back as text, and the drives are fresh temporary folders that are removed
// again with the machine. It knows nothing of the installer above it; tests
// of the installer's screens use TestSession (support/test_session.h).
//
// Every TestMachine has a fixed drive C: (current drive, at its root); more
// drives are mounted with mount_fixed and mount_diskette. The host file
// system is a FaultyFileSystem over the real one, so a test can make chosen
// host calls fail (`host.fail(...)`, `host.crash_at(...)`).
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/host/host_file_system.h"
#include "platform/machine.h"
#include "support/faulty_file_system.h"

namespace zuz::testing {

class TestConsole : public platform::ConsoleClient {
public:
    // Keys in key-script spelling: "Y", "<Enter>", "<F1>", "abc" (three keys).
    // "<Eject:A>" and "<Insert:A>" are no keys: they take the diskette out of
    // drive A or put it back just before the next key is delivered.
    void type(std::string_view keys);
    void push(platform::PcKey key) { m_keys.push_back(key); }
    // Runs `action` just before the next key typed after it is delivered.
    void then(std::function<void()> action) { m_keys.push_back(std::move(action)); }
    bool keys_left() const;
    // Once the keys typed so far are taken, no key will come (a script that
    // ran out, a terminal gone): the installer is told so, and it is no
    // test failure.
    void stop_keys() { m_keys_stop = true; }

    // Out of keys, the test fails and the installer is told that no key
    // will come, so that it makes its way out.
    std::optional<platform::PcKey> wait_for_key(const platform::Screen& screen) override;
    void wait_ms(const platform::Screen& screen, int delay_ms, bool tone_sounding) override;
    void tone_on(const platform::Screen& screen, int frequency_hz) override;
    void tone_off() override {}

    int beeps = 0;
    std::vector<int> pauses_ms;  // waits with the speaker silent
    // The status line (row 25) as text at each of those waits: what a
    // transient message showed.
    std::vector<std::string> status_lines_at_pauses;
    int key_waits = 0;
    // The status line at each wait for a key: what a prompt or an
    // acknowledged message showed.
    std::vector<std::string> status_lines_at_key_waits;

    // What <Eject:X> and <Insert:X> do; TestMachine sets it.
    std::function<void(char letter, bool inserted)> disk_change;

private:
    void push_disk_change(char letter, bool inserted);

    std::deque<std::variant<platform::PcKey, std::function<void()>>> m_keys;
    bool m_keys_stop = false;
};

// Every change on a drive as a transcript line: "made C:\CP10",
// "wrote C:\CGI.CFG", "deleted C:\X", "renamed C:\A C:\B".
struct RecordedDriveEvents : platform::DriveEvents {
    void made_directory(std::string_view path) override { lines.push_back("made " + std::string(path)); }
    void wrote_file(std::string_view path) override { lines.push_back("wrote " + std::string(path)); }
    void deleted_file(std::string_view path) override { lines.push_back("deleted " + std::string(path)); }
    void renamed_file(std::string_view from, std::string_view to) override
    {
        lines.push_back("renamed " + std::string(from) + " " + std::string(to));
    }

    std::vector<std::string> lines;
};

enum class Disk { in, out };

// Text as text mode stores it: every line feed after a carriage return.
std::string with_crlf(std::string_view text);

// Whether a machine starts with C: on a folder of its own, or with no C:
// (for a test that puts C: on a disk image).
enum class DriveC { folder, none };

struct TestMachine {
    explicit TestMachine(DriveC drive_c = DriveC::folder);
    ~TestMachine();
    TestMachine(const TestMachine&) = delete;
    TestMachine& operator=(const TestMachine&) = delete;

    // Row `row` (1 to 25) of the screen as text, trailing blanks kept.
    std::string row_text(int row) const;
    // Attribute classes of a row as in transcripts: '.' 0x07, 'n' 0x17, 'B' 0x1F.
    std::string row_attributes(int row) const;

    // Maps `letter` to a new empty folder; returns the folder's host path.
    std::string mount_fixed(char letter);
    // A diskette drive; with Disk::out its folder does not exist yet.
    std::string mount_diskette(char letter, Disk disk = Disk::in);
    // Puts the disk in (making its folder when missing) or takes it out.
    void insert_disk(char letter);
    void eject_disk(char letter);

    // Host access to a drive's folder, for setting up and checking files.
    // `relative` uses '/' and the host's own case ("CP10/ZUZ/CGI.CFG").
    std::string host_path(char letter, std::string_view relative = {}) const;
    void write_host_file(char letter, std::string_view relative, std::string_view bytes) const;
    std::string read_host_file(char letter, std::string_view relative) const;
    bool host_exists(char letter, std::string_view relative) const;
    // The names in a folder of the drive, sorted, hidden ones included.
    std::vector<std::string> host_entries(char letter, std::string_view relative = {}) const;
    void make_host_directory(char letter, std::string_view relative) const;
    // Everything on the drives whose folders are there: each file as
    // "C:CP10/ZUZ/CGI.CFG" with its bytes, hidden ones included, a
    // directory as "C:CP10/" with none.
    using DriveContents = std::map<std::string, std::string>;
    DriveContents drive_contents() const;

    // The temporary folder that holds every drive folder ("drive_c", ...).
    std::string temp_root;
    TestConsole console;
    platform::PosixFileSystem posix;
    FaultyFileSystem host{posix};
    platform::Machine machine;
    RecordedDriveEvents drive_events;
};

// The next run of the installer on the drives (fixed ones) as this machine
// has left them, on a sound host: its first change of each drive sweeps the
// leftovers of the run away. It runs on a copy of the drive folders, since
// this machine's run holds its drives as long as it lives (a crash that
// this machine only acts ends no process). Returns the hidden entries left
// on the copies, as "C:CP10/.zuz-install-...".
std::vector<std::string> hidden_after_next_run(const TestMachine& t, const std::vector<char>& letters);

// The machine of the typical installation: the drivers disk in A: (stand-ins
// for ZOZUZE.SYS and HPGLPLTR.SYS), CONFIG.SYS and AUTOEXEC.BAT on C:, and
// C:\CP10, the run's start directory.
void set_up_typical_machine(TestMachine& t);
// Its keys: Continue; Hewlett Packard 7475A on COM1 with six pens; Copy
// Files: ZOZUZE.SYS into C:\CP10\ZUZ, made on the way, and HPGLPLTR.SYS;
// Complete Installation; the reboot notice; exit.
inline constexpr std::string_view typical_road_keys = "Y" "112M2" "24<Enter>" "56" "0" "6" "2Yx" "3x" "4" "7Y" "x" "8";

}  // namespace zuz::testing
