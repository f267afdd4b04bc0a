/*
 * Runs platform code against a scripted console and temporary drive folders. type() turns a key
 * script into one queue of keys and actions, and wait_for_key() takes from its front, running the
 * actions it meets before it hands over a key. Diskette changes travel that queue too and come
 * back to TestMachine through the disk_change callback that its constructor sets. Every drive
 * folder lies under temp_root at the path host_path() builds, which mounting, the host file
 * helpers and drive_contents() all rely on, and the destructor removes the whole tree.
 */
#include "support/test_machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/ascii.h"
#include "platform/pc/key_names.h"

namespace zuz::testing {

void TestConsole::type(std::string_view keys)
{
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const std::size_t close = keys[i] == '<' ? keys.find('>', i) : std::string_view::npos;
        // A '<' without a later '>', or directly followed by one, is typed as itself, so "<>"
        // gives the two keys '<' and '>'.
        if (close == std::string_view::npos || close == i + 1) {
            push(platform::PcKey::ascii(static_cast<std::uint8_t>(keys[i])));
            continue;
        }
        const std::string_view name = keys.substr(i + 1, close - i - 1);
        // Moves to the '>', and the loop's own step then goes past it. This must come before the
        // `continue`s below, or the name would be typed again letter by letter.
        i = close;
        if (const std::optional<platform::PcKey> key = platform::key_named(name)) {
            push(*key);
            continue;
        }
        // "Eject:A" has 7 characters with the drive letter at index 6; "Insert:A" below has 8 with
        // it at index 7. A lower case letter is accepted and raised.
        if (name.size() == 7 && name.substr(0, 6) == "Eject:") {
            push_disk_change(platform::ascii_upper(name[6]), false);
            continue;
        }
        if (name.size() == 8 && name.substr(0, 7) == "Insert:") {
            push_disk_change(platform::ascii_upper(name[7]), true);
            continue;
        }
        // A misspelled name stops the test here instead of being typed as text. Keys before it in
        // the script are already queued.
        throw std::invalid_argument("unknown key name in test: <" + std::string(name) + ">");
    }
}

void TestConsole::push_disk_change(char letter, bool inserted)
{
    // Queued rather than done now, so the change happens at its place among the keys. The letter
    // and direction are copied because the action outlives this call, while disk_change is looked
    // up only when the action runs.
    then([this, letter, inserted] {
        if (!disk_change) {
            ADD_FAILURE() << "this console has no diskette drives";
            return;
        }
        disk_change(letter, inserted);
    });
}

bool TestConsole::keys_left() const
{
    // Actions still queued do not count, so a script that ends in "<Eject:A>" has no keys left
    // once its last key is taken.
    for (const auto& entry : m_keys)
        if (std::holds_alternative<platform::PcKey>(entry))
            return true;
    return false;
}

namespace {

std::string status_line(const platform::Screen& screen)
{
    std::string status;
    for (int column = 1; column <= platform::Screen::columns; ++column)
        status += static_cast<char>(screen.cell(column, platform::Screen::rows).character);
    return status;
}

}  // namespace

std::optional<platform::PcKey> TestConsole::wait_for_key(const platform::Screen& screen)
{
    // The count and the status line are noted before any action runs, so they show the screen as
    // it was when the wait began. Both grow on every call, even one that ends without a key, so
    // line i belongs to wait i + 1.
    ++key_waits;
    status_lines_at_key_waits.push_back(status_line(screen));
    while (!m_keys.empty() && std::holds_alternative<std::function<void()>>(m_keys.front())) {
        // Taken out of the queue before it is called, so an action that queues more keys or waits
        // for one itself does not meet itself at the front again.
        const std::function<void()> action = std::get<std::function<void()>>(m_keys.front());
        m_keys.pop_front();
        action();
    }
    // Reached only after the actions, so those typed behind the last key still run at the next
    // wait. nullopt tells the caller that no key will come; it is a test failure unless
    // stop_keys() was called.
    if (m_keys.empty()) {
        if (!m_keys_stop)
            ADD_FAILURE() << "the installer waits for a key, but the test typed no more";
        return std::nullopt;
    }
    const platform::PcKey key = std::get<platform::PcKey>(m_keys.front());
    m_keys.pop_front();
    return key;
}

void TestConsole::wait_ms(const platform::Screen& screen, int delay_ms, bool tone_sounding)
{
    // Waits during a tone are left out, so pauses_ms and status_lines_at_pauses hold only silent
    // ones and match index by index. Nothing here really sleeps.
    if (tone_sounding)
        return;
    pauses_ms.push_back(delay_ms);
    status_lines_at_pauses.push_back(status_line(screen));
}

void TestConsole::tone_on(const platform::Screen&, int) { ++beeps; }

namespace {

std::string make_temp_root()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "zuz-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in `pattern` itself, which is why the same
    // string is returned afterwards.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary folder for a test machine");
    return pattern;
}

}  // namespace

std::string with_crlf(std::string_view text)
{
    std::string out;
    for (char c : text) {
        // The carriage return is added without looking at the character before, so the input
        // should have bare line feeds: "a\n" becomes "a\r\n", but "a\r\n" would become "a\r\r\n".
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// Members are built in the order the struct declares them: temp_root, console and host exist
// before machine, which is given the console and the host. Mounting C: needs both temp_root and
// machine, so it waits for the body.
TestMachine::TestMachine(DriveC drive_c) : temp_root(make_temp_root()), machine(console, host)
{
    if (drive_c == DriveC::folder)
        mount_fixed('C');
    // Drives count from 0 for A:, so 2 is C:.
    machine.dos.select_drive(2);
    machine.dos.set_events(&drive_events);
    // Captures this machine's address, which stays valid because TestMachine can be neither copied
    // nor assigned.
    console.disk_change = [this](char letter, bool inserted) {
        if (inserted)
            insert_disk(letter);
        else
            eject_disk(letter);
    };
}

TestMachine::~TestMachine()
{
    std::error_code ignored;
    // The overload with an error code reports a failed removal there instead of throwing out of a
    // destructor.
    std::filesystem::remove_all(temp_root, ignored);
}

std::string TestMachine::mount_fixed(char letter)
{
    const std::string folder = host_path(letter);
    std::filesystem::create_directory(folder);
    if (machine.dos.mount(letter, folder, platform::DriveKind::fixed) != platform::DosError::none)
        throw std::logic_error("cannot mount a test drive");
    return folder;
}

std::string TestMachine::mount_diskette(char letter, Disk disk)
{
    const std::string folder = host_path(letter);
    // Without a disk the folder is left unmade, yet the drive is mounted on its path and that path
    // is returned; insert_disk() makes the folder later.
    if (disk == Disk::in)
        std::filesystem::create_directory(folder);
    if (machine.dos.mount(letter, folder, platform::DriveKind::diskette) != platform::DosError::none)
        throw std::logic_error("cannot mount a test drive");
    return folder;
}

void TestMachine::insert_disk(char letter)
{
    // An existing folder is no error and keeps its files, so a disk that was ejected comes back
    // with its contents. The folder is there before the drive is told of the disk.
    std::filesystem::create_directory(host_path(letter));
    machine.dos.set_disk_inserted(letter, true);
}

void TestMachine::eject_disk(char letter) { machine.dos.set_disk_inserted(letter, false); }

std::string TestMachine::host_path(char letter, std::string_view relative) const
{
    std::string path = temp_root + "/drive_";
    // tolower is undefined for negative values, hence the detour through unsigned char. 'C' with
    // "CP10/A.TXT" gives temp_root + "/drive_c/CP10/A.TXT"; the case of `relative` is kept.
    path += static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    if (!relative.empty())
        path += "/" + std::string(relative);
    return path;
}

void TestMachine::write_host_file(char letter, std::string_view relative, std::string_view bytes) const
{
    std::ofstream out(host_path(letter, relative), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A file that could not be opened is caught here as well, since the failed stream stays failed
    // through the write. Parent directories are not made, so they must exist.
    if (!out)
        throw std::runtime_error("cannot write test file " + std::string(relative));
}

std::string TestMachine::read_host_file(char letter, std::string_view relative) const
{
    // Opened at the end, so that tellg() gives the size for the buffer; the position then has to
    // go back to 0 before the read.
    std::ifstream in(host_path(letter, relative), std::ios::binary | std::ios::ate);
    if (!in)
        throw std::runtime_error("no such test file " + std::string(relative));
    // Read whole: byte by byte, the fault sweeps' big files take long
    // in the sanitizer build.
    std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

bool TestMachine::host_exists(char letter, std::string_view relative) const
{
    std::error_code ignored;
    // Looks at the entry itself and does not follow links, so a dangling symbolic link counts as
    // existing. An error in the lookup gives false.
    return std::filesystem::exists(std::filesystem::symlink_status(host_path(letter, relative), ignored));
}

std::vector<std::string> TestMachine::host_entries(char letter, std::string_view relative) const
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(host_path(letter, relative)))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void TestMachine::make_host_directory(char letter, std::string_view relative) const
{
    std::filesystem::create_directories(host_path(letter, relative));
}

TestMachine::DriveContents TestMachine::drive_contents() const
{
    DriveContents contents;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const std::filesystem::path root = host_path(letter);
        // Goes by the folder and not by whether a disk is in, so the files of an ejected diskette
        // are still listed. Drives without a folder are skipped.
        if (!std::filesystem::is_directory(root))
            continue;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            const std::string relative = entry.path().lexically_relative(root).string();
            const std::string name = std::string(1, letter) + ":" + relative;
            const std::filesystem::file_type type = entry.symlink_status().type();
            // Indexing the map is enough to create the entry with an empty string. The slash keeps
            // a directory apart from an empty file of the same name.
            if (type == std::filesystem::file_type::directory)
                contents[name + "/"];
            else if (type == std::filesystem::file_type::regular)
                contents[name] = read_host_file(letter, relative);
            else
                contents[name + " (neither file nor directory)"];
        }
    }
    return contents;
}

std::string TestMachine::row_text(int row) const
{
    std::string text;
    for (int column = 1; column <= platform::Screen::columns; ++column)
        text += static_cast<char>(machine.screen.cell(column, row).character);
    return text;
}

std::string TestMachine::row_attributes(int row) const
{
    std::string text;
    for (int column = 1; column <= platform::Screen::columns; ++column) {
        switch (machine.screen.cell(column, row).attribute) {
        case 0x07: text += '.'; break;
        case 0x17: text += 'n'; break;
        case 0x1F: text += 'B'; break;
        // Any other attribute still takes up one character, so column c stays at index c - 1 and
        // an unexpected colour shows up in a comparison.
        default: text += '?'; break;
        }
    }
    return text;
}

std::vector<std::string> hidden_after_next_run(const TestMachine& t, const std::vector<char>& letters)
{
    namespace fs = std::filesystem;
    // Lies under temp_root, so the destructor removes it even if an exception skips the removal
    // below. Its name does not have the "drive_" form, so drive_contents() does not pick it up.
    const fs::path copy = t.temp_root + "/next_run";
    std::vector<std::string> found;
    {
        // The inner scope ends the second run and destroys its Dos and file system before the
        // copies are deleted.
        platform::Screen screen;
        platform::PosixFileSystem host;
        platform::Dos next_run(screen, host);
        for (const char letter : letters) {
            const fs::path folder = copy / std::string(1, letter);
            fs::create_directories(folder);
            std::error_code copy_error;
            // A drive whose folder is missing only sets copy_error and leaves an empty copy. Links
            // are copied as links, not as the files they point to.
            fs::copy(t.host_path(letter), folder, fs::copy_options::recursive | fs::copy_options::copy_symlinks,
                     copy_error);
            if (next_run.mount(letter, folder.string(), platform::DriveKind::fixed) != platform::DosError::none)
                throw std::logic_error("cannot mount the copy of a test drive");
            // Opening a file for writing is the change that makes the new run sweep the drive. The
            // file itself is not wanted, so it is discarded before the folder is scanned.
            platform::OpenResult opened =
                next_run.open(std::string(1, letter) + ":\\NEXTRUN.TXT", platform::FileMode::write_text);
            opened.file.discard();
            // Only an entry's own name is tested: a hidden directory is reported, but not the
            // visible files inside it.
            for (const auto& entry : fs::recursive_directory_iterator(folder))
                if (entry.path().filename().string().starts_with('.'))
                    found.push_back(std::string(1, letter) + ":" + entry.path().lexically_relative(folder).string());
        }
    }
    std::error_code ignored;
    fs::remove_all(copy, ignored);
    std::sort(found.begin(), found.end());
    return found;
}

void set_up_typical_machine(TestMachine& t)
{
    // Mounting makes the folder of A:, so it must precede the two files written there. C: must
    // already have its folder, as it does with DriveC::folder; otherwise write_host_file() throws.
    t.mount_diskette('A');
    t.write_host_file('A', "ZOZUZE.SYS", "ZOZUZE.SYS stand-in\r\n");
    t.write_host_file('A', "HPGLPLTR.SYS", "HPGLPLTR.SYS stand-in\r\n");
    t.write_host_file('C', "CONFIG.SYS", "FILES=30\r\nDEVICE=C:\\DOS\\ANSI.SYS\r\n");
    t.write_host_file('C', "AUTOEXEC.BAT", "@ECHO OFF\r\nPATH C:\\DOS\r\n");
    t.make_host_directory('C', "CP10");
    if (t.machine.dos.change_directory("C:\\CP10") != platform::DosError::none)
        ADD_FAILURE() << "no start directory";
}

}  // namespace zuz::testing
