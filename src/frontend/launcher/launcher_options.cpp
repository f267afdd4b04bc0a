/*
 * Reads the program's arguments into a set of options or the first error message, and builds the
 * help and version texts. Each argument is looked up in one table, given its value if it takes
 * one, and passed to a dispatcher that stores it or calls the reader for drives or for the start
 * folder. These helpers return an empty string for success, and a message ends the parse. Rules
 * about two options together are checked after the whole line is read, so the order of the
 * arguments makes no difference to them.
 */
#include "frontend/launcher/launcher_options.h"

#include <array>
#include <string_view>

#include "frontend/launcher/key_script.h"
#include "frontend/launcher/word_wrap.h"
#include "platform/ascii.h"

namespace zuz::frontend {

namespace {

// What an option does, apart from its spelling: two names in the table can lead to one value here,
// as --help and -h do.
enum class Option { drive, emulator_conf, start_dir, keys, screen_log, record, cast, help, version, demo, line, undo, history };

struct OptionName {
    std::string_view name;
    Option option;
    // True when a value has to follow, after '=' or as the next argument; when false,
    // "--name=value" is an error.
    bool takes_value;
};

// The 15 has to match the number of rows. With fewer rows the array would be filled up with
// entries whose name is empty, and an empty argument would match one of them.
constexpr std::array<OptionName, 15> option_names = {{
    {"--drive", Option::drive, true},
    {"--emulator-conf", Option::emulator_conf, true},
    {"--dosbox-conf", Option::emulator_conf, true},  // its old name
    {"--start-dir", Option::start_dir, true},
    {"--keys", Option::keys, true},
    {"--screen-log", Option::screen_log, true},
    {"--record", Option::record, true},
    {"--cast", Option::cast, true},
    {"--help", Option::help, false},
    {"-h", Option::help, false},
    {"--version", Option::version, false},
    {"--demo", Option::demo, false},
    {"--line", Option::line, false},
    {"--undo", Option::undo, false},
    {"--history", Option::history, false},
}};

// Both suffixes are matched as they stand, in lower case: "A=disk,FLOPPY" names a folder
// "disk,FLOPPY" on a fixed drive.
constexpr std::string_view floppy_suffix = ",floppy";
constexpr std::string_view write_protect_suffix = ",ro";

// "X=DIR", then ",floppy" (a diskette drive) and ",ro" (a write-protected
// disk), each at most once, in either order.
std::string read_drive(std::string_view value, LauncherOptions& options)
{
    // Three characters are the least that can be right: a letter, '=' and one character of a path.
    // Testing the size first keeps value[0] and value[1] in range.
    if (value.size() < 3 || !platform::drive_number(value[0]) || value[1] != '=')
        return "--drive " + std::string(value) +
               ": expected X=DIR or X=FILE (a disk image), with ,floppy for a diskette drive and ,ro for a "
               "write-protected one, X a letter A to Z";
    DriveMapping mapping;
    mapping.letter = platform::ascii_upper(value[0]);
    std::string_view folder = value.substr(2);
    // Takes suffixes off the end one at a time until neither is left. "A=disk,ro,floppy" loses
    // ",floppy", then ",ro", and leaves "disk" with both marks set. A suffix whose mark is already
    // set is a repeat and ends the reading, so the loop removes at most two.
    for (;;) {
        const bool floppy = folder.ends_with(floppy_suffix);
        if (!floppy && !folder.ends_with(write_protect_suffix))
            break;
        const std::string_view suffix = floppy ? floppy_suffix : write_protect_suffix;
        const bool given = floppy ? mapping.kind == platform::DriveKind::diskette : mapping.write_protected;
        if (given)
            return "--drive " + std::string(value) + ": " + std::string(suffix) + " is given twice";
        if (floppy)
            mapping.kind = platform::DriveKind::diskette;
        else
            mapping.write_protected = true;
        folder.remove_suffix(suffix.size());
    }
    // "C=,ro" passes the size test at the top, yet nothing is left of it once the suffix is off.
    if (folder.empty())
        return "--drive " + std::string(value) + ": the folder is missing";
    // The path is kept as typed. Nothing here looks at the disk or tells a folder from an image,
    // and an "@N" at the end stays part of the string, with `image` and `partition` at their
    // defaults.
    mapping.host_folder = folder;
    // Compares upper-case letters with the drives taken from earlier --drive options; those of an
    // emulator's configuration are not in this list, so they cannot clash here.
    for (const DriveMapping& other : options.drives)
        if (other.letter == mapping.letter)
            return std::string("--drive: drive ") + mapping.letter + ": is mapped twice";
    options.drives.push_back(std::move(mapping));
    return {};
}

std::string read_start_dir(std::string_view value, LauncherOptions& options)
{
    // Only the first three characters are checked, "C:\" being the shortest path that passes. The
    // rest is kept as typed, forward slashes included; only the drive letter is raised to upper
    // case.
    if (value.size() < 3 || !platform::drive_number(value[0]) || value[1] != ':' || (value[2] != '\\' && value[2] != '/'))
        return "--start-dir " + std::string(value) + ": expected a full DOS path such as C:\\ or C:\\CP10";
    std::string path(value);
    path[0] = platform::ascii_upper(path[0]);
    options.start_dir = std::move(path);
    return {};
}

std::string set_once(std::optional<std::string>& slot, std::string_view name, std::string_view value)
{
    // A filled slot is itself the sign that the option was seen, so a repeat is refused even with
    // the same value. This works because the parser lets no option through without its value.
    if (slot)
        return std::string(name) + " is given twice";
    slot = std::string(value);
    return {};
}

std::string apply(Option option, std::string_view name, std::string_view value, LauncherOptions& options)
{
    // Options with one value are refused the second time and --drive adds to a list, while the
    // plain flags may be repeated, since setting one twice changes nothing.
    switch (option) {
    case Option::drive:
        return read_drive(value, options);
    case Option::emulator_conf:
        // Standard input is the keyboard, or the key script.
        if (value == "-")
            return std::string(name) + " -: name the configuration file";
        // Two names share this slot, so a repeat is reported under both: someone who gave
        // --emulator-conf and then --dosbox-conf has given neither of them twice. On first use the
        // name passed is not shown.
        return set_once(options.emulator_conf, options.emulator_conf ? "--emulator-conf (or --dosbox-conf)" : name,
                        value);
    case Option::start_dir:
        // read_start_dir overwrites what is there, so a repeat has to be caught before the call.
        if (options.start_dir)
            return "--start-dir is given twice";
        return read_start_dir(value, options);
    case Option::keys:
        // Unlike the configuration file, "-" is accepted here and stored as it stands, as it is
        // for the three logs below.
        return set_once(options.keys_file, name, value);
    case Option::screen_log:
        return set_once(options.screen_log, name, value);
    case Option::record:
        return set_once(options.record, name, value);
    case Option::cast:
        return set_once(options.cast, name, value);
    case Option::help:
        options.help = true;
        return {};
    case Option::version:
        options.version = true;
        return {};
    case Option::demo:
        options.demo = true;
        return {};
    case Option::line:
        options.line = true;
        return {};
    case Option::undo:
        options.undo = true;
        return {};
    case Option::history:
        options.history = true;
        return {};
    }
    // Each enumerator returns inside the switch; only a value outside the enumeration would get
    // here.
    return {};
}

// --undo and --history run no installer: nothing of a run goes with them.
std::string check_record_commands(const LauncherOptions& options)
{
    // An ordinary run has nothing to check here.
    if (!options.undo && !options.history)
        return {};
    const std::string_view command = options.undo ? "--undo" : "--history";
    if (options.undo && options.history)
        return "--undo and --history cannot be given together";
    // Pairs whether an option was given with the name to show. The first match in this list is the
    // one reported, whatever the order on the command line: --undo --keys k --demo complains of
    // --demo. --drive and --emulator-conf are not listed, because they choose the drives whose
    // runs are undone or listed.
    const std::pair<bool, std::string_view> run_options[] = {
        {options.demo, "--demo"},         {options.line, "--line"}, {options.keys_file.has_value(), "--keys"},
        {options.screen_log.has_value(), "--screen-log"}, {options.record.has_value(), "--record"},
        {options.cast.has_value(), "--cast"},
    };
    for (const auto& [given, name] : run_options)
        if (given)
            return std::string(command) + " cannot be given with " + std::string(name);
    return {};
}

}  // namespace

ParsedOptions parse_launcher_options(const std::vector<std::string>& args)
{
    // After a fault the options hold only what came before it, so a caller has to look at `error`
    // first.
    ParsedOptions result;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // Splits at the first '=' only, so "--drive=C=/dos" gives "--drive" and "C=/dos". An
        // argument without the double dash is not split: "-h=1" is looked up whole and reported as
        // unknown.
        const std::size_t equals = arg.starts_with("--") ? arg.find('=') : std::string_view::npos;
        const std::string_view name = arg.substr(0, equals);
        const OptionName* found = nullptr;
        // Names have to match whole and in the same case; a shortened "--key" is not found.
        for (const OptionName& entry : option_names)
            if (entry.name == name)
                found = &entry;
        if (!found) {
            // A bare "-" is no option here, so it is reported as an unexpected argument, like a
            // plain word.
            result.error = arg.starts_with("-") && arg != "-" ? "unknown option " + std::string(name)
                                                              : "unexpected argument " + std::string(arg);
            return result;
        }
        std::string_view value;
        if (found->takes_value) {
            if (equals != std::string_view::npos) {
                value = arg.substr(equals + 1);
            } else if (i + 1 < args.size()) {
                // Takes the next argument whatever it looks like, and steps over it: "--keys
                // --demo" makes "--demo" the name of the key script.
                value = args[++i];
            } else {
                result.error = std::string(name) + " needs a value";
                return result;
            }
            // Catches both "--keys=" and an empty next argument, so the readers called by apply
            // never get an empty value.
            if (value.empty()) {
                result.error = std::string(name) + " needs a value";
                return result;
            }
        } else if (equals != std::string_view::npos) {
            result.error = std::string(name) + " takes no value";
            return result;
        }
        result.error = apply(found->option, name, value, result.options);
        if (!result.error.empty())
            return result;
    }
    // The rules on combinations run one after another, each later one only while `error` is still
    // empty, so that the first message stands.
    result.error = check_record_commands(result.options);
    const LauncherOptions& options = result.options;
    if (result.error.empty() && options.line && options.keys_file)
        result.error = "--line reads keys from the terminal; it cannot be given with --keys";
    // Only the options that name drives clash with --demo; --start-dir, --keys and the logs may go
    // with it.
    if (result.error.empty() && options.demo && (!options.drives.empty() || options.emulator_conf))
        result.error = "--demo makes its own drives; it cannot be given with --drive or --emulator-conf";
    return result;
}

namespace {

std::string wrapped(std::string_view text)
{
    // Each wrapped line gets its newline, the last one too, so that the text added after it starts
    // on a line of its own.
    std::string out;
    for (const std::string& line : wrap_words(text, 78))
        out += line + "\n";
    return out;
}

}  // namespace

std::string usage_text()
{
    // The columns of the option list are laid out by hand. Only the key-script paragraph is
    // wrapped at run time, because its names come from the key table and change its length.
    // Nothing ties this text to option_names: a new option needs a row there and its lines here.
    return "Usage: zuz-install [OPTION]...\n"
           "Sets up the ZUZ CGI drivers for Chromaplane on an emulated PC whose drives\n"
           "are host folders or FAT disk images.\n"
           "\n"
           "  --drive X=DIR[,floppy][,ro]\n"
           "                          map DOS drive X: to the host folder DIR; with\n"
           "                          ,floppy it is a diskette drive whose disk is in\n"
           "                          while DIR exists, with ,ro (in either order) a\n"
           "                          write-protected disk, never written (may be\n"
           "                          repeated)\n"
           "  --drive X=FILE[@N][,floppy][,ro]\n"
           "                          map X: to the FAT12/16/32 disk image FILE (a\n"
           "                          volume, or partition N of a partitioned image:\n"
           "                          by default its first FAT partition)\n"
           "  --emulator-conf FILE    take the drives from an emulator's configuration:\n"
           "                          the mount and imgmount lines of a DOSBox or\n"
           "                          DOSBox-X configuration's [autoexec] section, or\n"
           "                          the floppy and hard-disk images of an 86Box or\n"
           "                          PCem machine, lettered as DOS letters them;\n"
           "                          --drive overrides a letter (--dosbox-conf is its\n"
           "                          old name)\n"
           "  --start-dir X:\\PATH     the DOS current directory at start (default C:\\)\n"
           "  --demo                  run on a new throw-away machine in a temporary\n"
           "                          folder, with start-up files on C: and a sample\n"
           "                          drivers disk in A:; its folder is named at exit\n"
           "  --line                  ask line by line in plain text (for screen\n"
           "                          readers, serial lines and dumb terminals): each\n"
           "                          line typed is keys, in the words of a key script;\n"
           "                          taken by itself where the terminal cannot show a\n"
           "                          full screen\n"
           "  --keys FILE             run headless, typing the keys of the key script\n"
           "                          FILE (- for standard input)\n"
           "  --screen-log FILE       write a transcript of every screen to FILE\n"
           "  --record FILE           write every key read to FILE as a key script\n"
           "  --cast FILE             write the run to FILE as an asciicast v2 recording\n"
           "                          (- for standard output in a headless run, as for\n"
           "                          --screen-log and --record)\n"
           "  --undo                  undo the last run on the drives that is not undone\n"
           "                          yet, from its record in $XDG_STATE_HOME/zuz-install\n"
           "                          (default ~/.local/state/zuz-install)\n"
           "  --history               list the recorded runs on the drives\n"
           "  --help                  show this help and exit\n"
           "  --version               show the version and exit\n"
           "\n"
           "Without --drive, C: is $XDG_DATA_HOME/zuz-install/drive_c (made by the\n"
           "first run that writes to it; $XDG_DATA_HOME defaults to ~/.local/share)\n"
           "and A: is the diskette drive .../zuz-install/drive_a, whose disk is in\n"
           "while that folder exists.\n"
           "\n" +
           wrapped("Key scripts: tokens separated by white space; # starts a comment to the end of "
                   "the line. Named keys, in any case: " + key_names() +
                   " (<Lt> types <, <Hash> types #); also " + key_name_aliases() +
                   ". <Eject:X> and <Insert:X> take the diskette of drive X out and put it back. Any "
                   "other token is typed, one key for each character; a token that begins with < and a letter must "
                   "be a whole key name.") +
           "\n"
           "Exit status: 0 when the installer ends; 1 when the terminal went away or\n"
           "a log could not be written in full; 2 for a bad command line, key script\n"
           "or configuration file, or a file that cannot be read or opened; 3 when\n"
           "the key script ran out while the installer waited. When more than one\n"
           "applies: 2, then 3, then 1.\n"
           "--undo: 0 when the run is undone (or nothing is left to undo); 1 when a\n"
           "change could not be undone (--undo again finishes the job); 4 when files\n"
           "changed since the run were left alone.\n";
}

// The first literal is made a std::string so that + joins text; two bare literals cannot be added.
std::string version_text() { return std::string("zuz-install ") + ZUZ_VERSION + "\n"; }

}  // namespace zuz::frontend
