/*
 * Turns the mount and imgmount lines of a configuration text into drive mappings, gathering notes
 * for what is skipped and one error that stops the reading. Each line goes to a Reader, which
 * tracks whether it is inside [autoexec], splits the line into words and hands a mount command to
 * its handler. Both handlers share the result, so a letter taken by one is taken for the other,
 * and an unmount from either frees it. A separate step lays a second list of mappings over the
 * first, letter by letter.
 */
#include "frontend/launcher/dosbox_conf.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

#include "frontend/launcher/conf_text.h"
#include "platform/ascii.h"

namespace zuz::frontend {

namespace {

// Options of the emulator's mount command that take a value; every other
// option is a flag.
constexpr std::array<std::string_view, 5> options_with_value = {"-t", "-label", "-size", "-freesize", "-usecd"};

std::string lower(std::string_view text) { return platform::ascii_lower(text); }

// Words separated by blanks; double quotes hold blanks in a word.
std::vector<std::string> words_of(std::string_view line)
{
    std::vector<std::string> words;
    std::string word;
    bool quoted = false;
    bool in_word = false;
    for (const char c : line) {
        // The quote itself starts a word, so an empty pair of quotes still counts: mount c ""
        // gives three words, the last one empty. A quote may open in mid-word, and one that is not
        // closed runs to the end of the line.
        if (c == '"') {
            quoted = !quoted;
            in_word = true;
        } else if (!quoted && (c == ' ' || c == '\t' || c == '\r')) {
            if (in_word)
                words.push_back(std::move(word));
            // A moved-from string has an unspecified value, so the word is emptied before the next
            // one is built.
            word.clear();
            in_word = false;
        } else {
            word += c;
            in_word = true;
        }
    }
    if (in_word)
        words.push_back(std::move(word));
    return words;
}

struct MountLine {
    std::vector<std::string> places;  // the drive letter and the folder
    std::string type = "dir";
    bool unmount = false;
    bool write_protected = false;  // -ro
};

MountLine read_mount(const std::vector<std::string>& words)
{
    MountLine mount;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string option = lower(words[i]);
        if (option.size() < 2 || option[0] != '-') {
            mount.places.push_back(words[i]);
        } else if (std::find(options_with_value.begin(), options_with_value.end(), option) !=
                   options_with_value.end()) {
            if (i + 1 < words.size() && option == "-t")
                mount.type = lower(words[i + 1]);
            // The value is stepped over even when it is not used: in mount c /dos -label GAMES the
            // word GAMES would otherwise be a third place, and mount() accepts exactly two.
            ++i;
        } else if (option == "-u") {
            mount.unmount = true;
        } else if (option == "-ro") {
            mount.write_protected = true;
        }
    }
    return mount;
}

// "c" or "c:", upper-cased; nothing for anything else.
std::optional<char> drive_letter(std::string_view word)
{
    if (word.size() == 2 && word[1] == ':')
        word.remove_suffix(1);
    if (word.size() != 1 || !platform::drive_number(word[0]))
        return std::nullopt;
    return platform::ascii_upper(word[0]);
}

// Keeps the state that lasts from one line to the next: the current section, the drives mounted so
// far and the first error, after which later lines are ignored. It holds the environment lookup by
// reference, so the lookup must outlive it.
class Reader {
public:
    explicit Reader(const EnvironmentLookup& environment) : m_environment(environment) {}

    void line(std::string_view text, int number);
    ConfDrives take() { return std::move(m_result); }

private:
    void mount(const std::vector<std::string>& words, const std::string& where);
    void image_mount(const std::vector<std::string>& words, const std::string& where);
    std::optional<std::string> host_folder(const std::string& folder, const std::string& where);
    void note(const std::string& where, const std::string& text) { m_result.notes.push_back(where + text); }
    void add(DriveMapping drive, const std::string& where);

    const EnvironmentLookup& m_environment;
    ConfDrives m_result;
    bool m_in_autoexec = false;
};

void Reader::line(std::string_view text, int number)
{
    // A heading of another section switches the flag off again, and a second [autoexec] heading
    // switches it back on.
    if (text.starts_with('[')) {
        m_in_autoexec = lower(text) == "[autoexec]";
        return;
    }
    if (!m_in_autoexec || !m_result.error.empty())
        return;
    if (text.starts_with('@'))
        text.remove_prefix(1);
    const std::vector<std::string> words = words_of(text);
    if (words.empty())
        return;
    const std::string where = "line " + std::to_string(number) + ": ";
    const std::string command = lower(words[0]);
    if (command == "mount")
        mount(words, where);
    else if (command == "imgmount")
        image_mount(words, where);
}

// "imgmount X FILE [FILE...] [-t floppy|hdd|iso|cdrom|ram] [-fs fat|iso|none]
// [-size ...]": a FAT floppy or hard-disk image becomes an image drive (its
// boot sector tells its geometry, so -size is not needed); further images
// of a floppy drive are swapped in by the emulator alone and are left out.
// DOSBox-X adds RAM drives (-t ram, no file), the CD-ROM boot options
// (-bootcd X, -el-torito X) and its disk options (-o ...).
void Reader::image_mount(const std::vector<std::string>& words, const std::string& where)
{
    constexpr std::array<std::string_view, 9> with_value = {"-t",  "-fs",     "-size",      "-ide", "-chs",
                                                            "-lba", "-bootcd", "-el-torito", "-o"};
    std::vector<std::string> places;
    std::string type;
    std::string file_system = "fat";
    bool unmount = false;
    bool write_protected = false;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string option = lower(words[i]);
        if (option.size() < 2 || option[0] != '-') {
            places.push_back(words[i]);
        } else if (std::find(with_value.begin(), with_value.end(), option) != with_value.end()) {
            if (i + 1 < words.size() && option == "-t")
                type = lower(words[i + 1]);
            if (i + 1 < words.size() && option == "-fs")
                file_system = lower(words[i + 1]);
            ++i;
        } else if (option == "-u") {
            unmount = true;
        } else if (option == "-ro") {
            write_protected = true;
        }
    }
    // A first place that is no drive letter only leaves the line out here, while mount() makes it
    // an error that stops the reading.
    const std::optional<char> letter = places.empty() ? std::nullopt : drive_letter(places[0]);
    if (!letter) {
        note(where, "an image mounted by drive number (imgmount) is left out; it names no drive letter");
        return;
    }
    auto& drives = m_result.drives;
    const auto same_letter = [&](const DriveMapping& drive) { return drive.letter == *letter; };
    if (unmount) {
        drives.erase(std::remove_if(drives.begin(), drives.end(), same_letter), drives.end());
        return;
    }
    // Tested before the count of places, because a RAM drive is mounted without a file and would
    // otherwise be reported as an error.
    if (type == "ram") {
        note(where, std::string("drive ") + *letter + ": a RAM drive is left out; it holds no file to install into");
        return;
    }
    if (places.size() < 2) {
        m_result.error = where + "expected imgmount X FILE";
        return;
    }
    if (std::any_of(drives.begin(), drives.end(), same_letter)) {
        note(where, std::string("drive ") + *letter + ": is mounted already; this imgmount is left out");
        return;
    }
    // For disk.img the last dot is at 4, giving .img. Without a dot rfind returns npos, which min
    // cuts down to the length, so substr gives an empty extension instead of throwing.
    const std::string extension = lower(places[1].substr(std::min(places[1].size(), places[1].rfind('.'))));
    // The extension counts only when no -t was given, so -t hdd with a file named disk.iso goes on
    // as a hard-disk image.
    if (type == "iso" || type == "cdrom" || (type.empty() && (extension == ".iso" || extension == ".cue"))) {
        note(where, std::string("drive ") + *letter + ": a CD-ROM image is left out; only FAT images are used");
        return;
    }
    if (file_system != "fat" || (!type.empty() && type != "floppy" && type != "hdd")) {
        note(where, std::string("drive ") + *letter + ": (imgmount " + (file_system != "fat" ? "-fs " + file_system
                                                                                        : "-t " + type) +
                        ") is left out; only FAT floppy and hard-disk images are used");
        return;
    }
    const std::optional<std::string> file = host_folder(places[1], where);
    if (!file)
        return;
    if (places.size() > 2)
        note(where, std::string("drive ") + *letter + ": only the first of its " + std::to_string(places.size() - 1) +
                        " images is used");
    // An image with no -t becomes a fixed drive; only an explicit floppy makes a diskette drive.
    DriveMapping drive{*letter, *file,
                       type == "floppy" ? platform::DriveKind::diskette : platform::DriveKind::fixed,
                       FolderCreation::must_exist};
    drive.image = true;
    drive.write_protected = write_protected;
    add(std::move(drive), where);
}

// A letter must come first and, except when unmounting, exactly one folder after it; anything else
// is an error, including mount -u without a letter. The type is looked at before the folder, so an
// unsupported type with a Windows path gives one note, about the type.
void Reader::mount(const std::vector<std::string>& words, const std::string& where)
{
    const MountLine mount = read_mount(words);
    if (mount.places.empty() && !mount.unmount)
        return;  // "mount" alone lists the drives
    const std::optional<char> letter = mount.places.empty() ? std::nullopt : drive_letter(mount.places[0]);
    if (!letter || (!mount.unmount && mount.places.size() != 2)) {
        m_result.error = where + "expected mount X DIR";
        return;
    }
    auto& drives = m_result.drives;
    const auto same_letter = [&](const DriveMapping& drive) { return drive.letter == *letter; };
    if (mount.unmount) {
        // Frees the letter for a later line: after a mount of C:, an unmount of C: and a second
        // mount of C:, the second folder is the one kept. Unmounting a letter that is not mounted
        // changes nothing.
        drives.erase(std::remove_if(drives.begin(), drives.end(), same_letter), drives.end());
        return;
    }
    if (std::any_of(drives.begin(), drives.end(), same_letter)) {
        note(where, std::string("drive ") + *letter + ": is mounted already; this mount is left out");
        return;
    }
    if (mount.type != "dir" && mount.type != "floppy") {
        note(where, std::string("drive ") + *letter + ": (-t " + platform::shown_text(mount.type) +
                        ") is left out; only folders and diskette drives are used");
        return;
    }
    const std::optional<std::string> folder = host_folder(mount.places[1], where);
    if (!folder)
        return;
    DriveMapping drive{*letter, *folder,
                       mount.type == "floppy" ? platform::DriveKind::diskette : platform::DriveKind::fixed,
                       FolderCreation::must_exist};
    drive.write_protected = mount.write_protected;
    add(std::move(drive), where);
}

// A drive found; one the emulator mounts read-only is a write-protected
// disk here too, and the note says so.
void Reader::add(DriveMapping drive, const std::string& where)
{
    if (drive.write_protected)
        note(where, std::string("drive ") + drive.letter + ": (" + platform::shown_text(drive.host_folder) +
                        ") is write-protected (-ro), so nothing is written to it");
    m_result.drives.push_back(std::move(drive));
}

// Turns a path as written into a host path. When it gives nothing it has already recorded why, as
// an error for an empty path or a missing HOME and as a note for a Windows path, so the callers
// just return. A relative path is passed on unchanged.
std::optional<std::string> Reader::host_folder(const std::string& folder, const std::string& where)
{
    if (folder.empty()) {
        m_result.error = where + "the folder is empty";
        return std::nullopt;
    }
    if (windows_path(folder)) {
        note(where,
             platform::shown_text(folder) + " is a Windows path, which names nothing here; this line is left out");
        return std::nullopt;
    }
    if (folder != "~" && !folder.starts_with("~/"))
        return folder;
    const char* home = m_environment("HOME");
    if (!home || home[0] == '\0') {
        m_result.error = where + platform::shown_text(folder) + ": HOME is not set, so ~ names no folder";
        return std::nullopt;
    }
    // Drops just the ~ and keeps the slash: with HOME set to /home/me, ~/dos becomes /home/me/dos
    // and ~ alone becomes /home/me.
    return std::string(home) + folder.substr(1);
}

}  // namespace

ConfDrives read_dosbox_conf(std::string_view text, const EnvironmentLookup& environment)
{
    Reader reader(environment);
    for_each_line(text, [&](std::string_view line, int number) { reader.line(line, number); });
    ConfDrives result = reader.take();
    // An error from a line is kept over this one. A file whose mounts were all left out also ends
    // here, with their notes still in the result.
    if (result.error.empty() && result.drives.empty())
        result.error = "no mount X DIR line in its [autoexec] section, so it names no drive";
    return result;
}

// An override replaces the whole mapping, so the image and write-protection settings of the
// earlier drive go with it. It keeps the replaced drive's position, while new letters go to the
// end; when a letter occurs twice in the overrides, the later one wins. With C: and D: given,
// overrides for D: and E: give C:, the new D: and E:.
std::vector<DriveMapping> with_overrides(std::vector<DriveMapping> drives, const std::vector<DriveMapping>& overrides)
{
    for (const DriveMapping& override : overrides) {
        const auto found = std::find_if(drives.begin(), drives.end(),
                                        [&](const DriveMapping& drive) { return drive.letter == override.letter; });
        if (found != drives.end())
            *found = override;
        else
            drives.push_back(override);
    }
    return drives;
}

}  // namespace zuz::frontend
