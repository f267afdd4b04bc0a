/*
 * Checks the settings file as a text of seventeen lines in a fixed order, which formatting writes
 * and parsing reads back. The first tests work on strings in memory and pin down how values are
 * split, cut, refused or left at their defaults. The later ones go through the emulated DOS, where
 * loading comes first in a run: it settles which directory a later save writes to and whether an
 * unchanged file may be written over. The last test makes the host calls of a save fail in turn
 * and looks at what is left on the drive.
 */
#include "state/install_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/fault_sweep.h"
#include "support/test_session.h"

namespace zuz {
namespace {

using testing::with_crlf;

using namespace std::string_literals;

// The defaults as the file holds them, line breaks as text mode reads them.
const std::string default_file =
    "C:\\CP10\\ZUZ\n105\nLPT1\nLANDSCAPE\nA\n0\nN/A\nON\nOFF\nNONE\n9600\nN\n8\n1\nC\n\x00\n\x00\n"s;

// Feeds the bytes to the parser one at a time and then -1 for the end, as often as it is asked.
InstallSettings parse(std::string_view bytes)
{
    std::size_t next = 0;
    return parse_settings([&] {
        // The cast keeps a byte of 0xFF at 255; as a signed char it would be -1 and pass for the
        // end of the file.
        return next < bytes.size() ? static_cast<unsigned char>(bytes[next++]) : -1;
    });
}

// The file holds only the device code, not the device's name or driver, so equal files do not
// prove these two equal and they are compared on their own.
void expect_same(const InstallSettings& actual, const InstallSettings& expected)
{
    EXPECT_EQ(format_settings(actual), format_settings(expected));
    EXPECT_EQ(actual.device_name.view(), expected.device_name.view());
    EXPECT_EQ(actual.driver_name.view(), expected.driver_name.view());
}

TEST(SettingsFile, DefaultsMakeTheEightyFiveByteFile)
{
    const InstallSettings defaults = default_settings();
    EXPECT_EQ(defaults.device_name, "Epson LQ 2500 Color Printer");
    EXPECT_EQ(defaults.driver_name, "EPSONLQC");
    EXPECT_EQ(format_settings(defaults), default_file);
    // 68 bytes with bare line feeds, and one carriage return more for each of the 17 lines.
    EXPECT_EQ(with_crlf(format_settings(defaults)).size(), 85u);
}

TEST(SettingsFile, SavedFilesReadBackToTheSameBytes)
{
    // Differs from the defaults in every value of the file except port_is_file, which the next
    // settings turn on. A value lost in reading would fall back to its default and so be noticed.
    InstallSettings serial = default_settings();
    set_device_from_catalogue(serial, 219);
    serial.zuz_path = "D:\\DRIVERS\\ZUZ";
    serial.port = "COM2";
    serial.orientation = "PORTRAIT";
    serial.paper_size = "A4";
    serial.pen_count = 6;
    serial.pens = "6";
    serial.form_feed = "N/A";
    serial.xon_xoff = "ON";
    serial.parity_name = "EVEN";
    serial.baud_rate = 19200;
    serial.parity = 'E';
    serial.data_bits = 7;
    serial.stop_bits = 2;
    serial.config_drive = 'D';
    serial.port_is_serial = 1;

    InstallSettings to_file = default_settings();
    set_device_from_catalogue(to_file, 306);
    to_file.port = "C:\\PLOTS\\OUT.PLT";
    to_file.port_is_file = 1;

    for (const InstallSettings& settings : {default_settings(), serial, to_file}) {
        const std::string file = format_settings(settings);
        expect_same(parse(file), settings);
        // The other direction: what was read has to format to the very bytes it came from.
        EXPECT_EQ(format_settings(parse(file)), file);
    }
}

TEST(SettingsFile, FlagsAreTheBytesThemselves)
{
    InstallSettings settings = default_settings();
    settings.port = "COM1";
    settings.port_is_serial = 1;
    const std::string file = format_settings(settings);
    // The last four bytes are the file flag, a line feed, the serial flag and a line feed. A set
    // flag is the byte 1, not the digit, and the s suffix keeps the literal from ending at its
    // zero byte.
    EXPECT_EQ(file.substr(file.size() - 4), "\x00\n\x01\n"s);

    const InstallSettings read = parse(file);
    EXPECT_EQ(read.port_is_file, 0);
    EXPECT_EQ(read.port_is_serial, 1);
}

TEST(SettingsFile, LineBreaksWithCarriageReturnsReadAlike)
{
    const std::string file =
        "C:\\ZUZ\n264\nCOM3\nPORTRAIT\nA4\n8\n8\nOFF\nON\nODD\n1200\nO\n7\n2\nE\n\x01\n\x00\n"s;
    expect_same(parse(with_crlf(file)), parse(file));
    const InstallSettings read = parse(file);
    EXPECT_EQ(read.device_name, "Versatec Versacolor");
    EXPECT_EQ(read.parity, 'O');
    EXPECT_EQ(read.config_drive, 'E');
    // The flag comes from its own line and is not worked out from the port, which is COM3 here.
    EXPECT_EQ(read.port_is_file, 1);
}

TEST(SettingsFile, ValuesReadAsTheReaderAlwaysHas)
{
    // Empty lines and blanks around texts and numbers are skipped; a single
    // byte value takes the first byte of its line, whatever it is.
    const InstallSettings read =
        parse("\n\n  C:\\ZUZ  \n\n 301\nLPT2 extra\nA\n0\nN/A\nON\nOFF\nNONE\n9600\nN\n8\n1\nC\n\x00\n\x00\n"s);
    EXPECT_EQ(read.zuz_path, "C:\\ZUZ");
    EXPECT_EQ(read.device_code, 301);
    EXPECT_EQ(read.device_name, "Bell & Howell CDI-IV");
    EXPECT_EQ(read.port, "LPT2");
    // A second word on a line is the next value: the file's own
    // orientation line is missing here, so "extra" is read as it.
    EXPECT_EQ(read.orientation, "extra");
    // As "extra" fills the place of the missing line, A is still the fifth value and all that
    // follows stays in step.
    EXPECT_EQ(read.paper_size, "A");
    EXPECT_EQ(read.parity, 'N');
}

TEST(SettingsFile, ABlankIsASingleByteValue)
{
    std::string file = default_file;
    // With both line feeds in the search only the parity line matches, not N/A or NONE.
    file.replace(file.find("\nN\n"), 3, "\n \n");
    EXPECT_EQ(parse(file).parity, ' ');
    // Shows that the blank was used up as the parity. Had it been skipped as white space, the 8
    // would have been taken for the parity and the data bits would have come from the next line.
    EXPECT_EQ(parse(file).data_bits, 8);
}

TEST(SettingsFile, FieldsAfterTheEndOfTheFileKeepTheirDefaults)
{
    struct Case {
        std::string_view name;
        std::string bytes;
        std::string expected;
    };
    // Each text stops at a different place. A number that runs up to the end of the file still
    // counts, as 219 does, and a flag already read is kept when the one after it is missing.
    const Case cases[] = {
        {"empty", "", default_file},
        {"only white space", "\n \n\t\n", default_file},
        {"after the port", "D:\\Z\n219\nCOM4\n",
         "D:\\Z\n219\nCOM4\nLANDSCAPE\nA\n0\nN/A\nON\nOFF\nNONE\n9600\nN\n8\n1\nC\n\x00\n\x00\n"s},
        {"in a number", "D:\\Z\n219",
         "D:\\Z\n219\nLPT1\nLANDSCAPE\nA\n0\nN/A\nON\nOFF\nNONE\n9600\nN\n8\n1\nC\n\x00\n\x00\n"s},
        {"before the drive letter",
         "C:\\CP10\\ZUZ\n105\nLPT1\nLANDSCAPE\nA\n0\nN/A\nON\nOFF\nNONE\n9600\nN\n8\n1\n",
         default_file},
        {"before the serial flag",
         "C:\\CP10\\ZUZ\n105\nLPT1\nLANDSCAPE\nA\n0\nN/A\nON\nOFF\nNONE\n9600\nN\n8\n1\nD\n\x01\n"s,
         "C:\\CP10\\ZUZ\n105\nLPT1\nLANDSCAPE\nA\n0\nN/A\nON\nOFF\nNONE\n9600\nN\n8\n1\nD\n\x01\n\x00\n"s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(format_settings(parse(c.bytes)), c.expected);
    }
}

TEST(SettingsFile, ANumberThatCannotBeReadEndsTheReading)
{
    // 105 stands for the default code and LPT1 for the default port after it.
    for (std::string_view line : {"abc", "-", "+x", "99999", "-32769", "4000000000"}) {
        SCOPED_TRACE(line);
        const InstallSettings read = parse("D:\\Z\n"s + std::string(line) + "\nCOM2\nPORTRAIT\n");
        EXPECT_EQ(read.zuz_path, "D:\\Z");
        EXPECT_EQ(read.device_code, 105);
        EXPECT_EQ(read.device_name, "Epson LQ 2500 Color Printer");
        EXPECT_EQ(read.port, "LPT1");
        EXPECT_EQ(read.orientation, "LANDSCAPE");
    }
}

TEST(SettingsFile, NumbersTakeASignAndTheWholeRange)
{
    std::string file = default_file;
    // Finds the pen count, the only line with the digit 0 alone; the flags at the end are zero
    // bytes, not digits.
    file.replace(file.find("\n0\n"), 3, "\n-32768\n");
    file.replace(file.find("9600"), 4, "+32767");
    const InstallSettings read = parse(file);
    EXPECT_EQ(read.pen_count, -32768);
    // Also shows that the reading went on after the pen count, as the default would be 9600.
    EXPECT_EQ(read.baud_rate, 32767);
    EXPECT_EQ(read.pens, "N/A");
}

TEST(SettingsFile, OverlongTextsAreCutToTheirFields)
{
    // 303 characters, of which 199 are kept. Were the other 104 read as the next value, the device
    // code would be a row of P's and the reading would end there.
    const std::string long_path = "C:\\" + std::string(300, 'P');
    const InstallSettings read =
        parse(long_path + "\n105\nLPT1\nLANDSCAPEWIDE\nA4A4\n0\nN/A/X\nON\nOFF\nNONEXX\n9600\nN\n8\n1\nC\n\x00\n\x00\n"s);
    EXPECT_EQ(read.zuz_path.view(), long_path.substr(0, 199));
    EXPECT_EQ(read.orientation, "LANDSCAPE");
    // The default is A, so A4 can only come from the file: the reading did get past the long path.
    EXPECT_EQ(read.paper_size, "A4");
    EXPECT_EQ(read.pens, "N/A");
    EXPECT_EQ(read.parity_name, "NONE");
    // The rest of an overlong word is dropped, not read as the next value.
    EXPECT_EQ(read.device_code, 105);
    EXPECT_EQ(read.port, "LPT1");
    EXPECT_EQ(read.form_feed, "ON");
    EXPECT_EQ(read.baud_rate, 9600);
}

TEST(SettingsFile, ATextThatReadsAsEmptyTakesItsDefaultSoASavedFileReadsBackAlike)
{
    // A value whose first byte is a zero reads as empty; saved so, it would
    // be an empty line, and the next load would shift every later value.
    const std::vector<std::string> serial_lines = {
        "D:\\Z", "219", "COM1", "PORTRAIT", "A4", "8", "8", "OFF", "ON", "ODD", "1200", "O", "7", "2", "E",
        "\x00"s, "\x01"s};
    // Only as far as the last text, index 9, since no later line is replaced by its default here.
    const std::vector<std::string> default_lines = {
        "C:\\CP10\\ZUZ", "105", "LPT1", "LANDSCAPE", "A", "0", "N/A", "ON", "OFF", "NONE"};
    // The indexes of the texts. 1 and 5 are numbers, and from 10 on there are only numbers and
    // single bytes.
    for (std::size_t text_line : {0, 2, 3, 4, 6, 7, 8, 9}) {
        SCOPED_TRACE(text_line + 1);
        std::string file;
        std::string expected;
        for (std::size_t i = 0; i < serial_lines.size(); ++i) {
            // The zero byte goes before the whole text, and nothing behind it may survive: for
            // index 2 the line holds a zero and COM1, and the port becomes LPT1 while the other
            // sixteen values stay as they are in the file.
            file += (i == text_line ? "\x00"s + serial_lines[i] : serial_lines[i]) + "\n";
            expected += (i == text_line ? default_lines[i] : serial_lines[i]) + "\n";
        }
        const InstallSettings read = parse(file);
        EXPECT_EQ(format_settings(read), expected);
        expect_same(parse(format_settings(read)), read);
    }
}

TEST(SettingsFile, TheDeviceFollowsTheCode)
{
    struct Case {
        int code_in_file;
        int code;
        std::string_view name;
        std::string_view driver;
    };
    // A code can be kept without a driver, as 112 is, or even without a name, as 200 is. The last
    // three are refused, and the default code comes back together with its name and driver.
    constexpr Case cases[] = {
        {264, 264, "Versatec Versacolor", "VERSATEC"},
        {301, 301, "Bell & Howell CDI-IV", "BELLHOWL"},
        {112, 112, "IBM Colorjet Printer", ""},
        {200, 200, "", ""},
        {999, 105, "Epson LQ 2500 Color Printer", "EPSONLQC"},
        {122, 105, "Epson LQ 2500 Color Printer", "EPSONLQC"},
        {-5, 105, "Epson LQ 2500 Color Printer", "EPSONLQC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code_in_file);
        std::string file = default_file;
        // The first 105 is the device code; the CP10 in the path before it is followed by a
        // backslash, not a 5.
        file.replace(file.find("105"), 3, std::to_string(c.code_in_file));
        const InstallSettings read = parse(file);
        EXPECT_EQ(read.device_code, c.code);
        EXPECT_EQ(read.device_name.view(), c.name);
        EXPECT_EQ(read.driver_name.view(), c.driver);
    }
}

// ---- Through the emulated DOS ----------------------------------------------

TEST(SettingsOnDisk, SavedInTheCurrentDirectoryAsText)
{
    testing::TestSession t;
    t.make_host_directory('C', "WORK");
    ASSERT_EQ(t.machine.dos.change_directory("C:\\WORK"), platform::DosError::none);
    // Set directly, with no load before the save, so the file goes to the directory that is
    // current at the save.
    t.session.settings = default_settings();
    EXPECT_EQ(save_settings(t.session), platform::DosError::none);
    EXPECT_EQ(t.read_host_file('C', "WORK/RADOVIVI.SET"), with_crlf(default_file));
    EXPECT_EQ(t.read_host_file('C', "WORK/RADOVIVI.SET").size(), 85u);
    EXPECT_EQ(t.console.beeps, 0);
}

// Where the settings were read from (or, in a first run, would have been),
// whatever directory a check on the way left current.
TEST(SettingsOnDisk, SavedWhereTheyWereLoadedFrom)
{
    for (const bool file_there : {false, true}) {
        SCOPED_TRACE(file_there ? "a file there" : "a first run");
        testing::TestSession t;
        t.make_host_directory('C', "WORK/ZUZ");
        if (file_there)
            t.write_host_file('C', "WORK/RADOVIVI.SET", with_crlf(default_file));
        ASSERT_EQ(t.machine.dos.change_directory("C:\\WORK"), platform::DosError::none);
        load_settings(t.session);
        ASSERT_EQ(t.machine.dos.change_directory("C:\\WORK\\ZUZ"), platform::DosError::none);
        // Makes the new contents differ from the file already there in the second round; otherwise
        // a save that wrote nothing would pass.
        t.session.settings.config_drive = 'D';
        EXPECT_EQ(save_settings(t.session), platform::DosError::none);
        EXPECT_FALSE(t.host_exists('C', "WORK/ZUZ/RADOVIVI.SET"));
        EXPECT_EQ(t.read_host_file('C', "WORK/RADOVIVI.SET"), with_crlf(format_settings(t.session.settings)));
    }
}

TEST(SettingsOnDisk, LoadedFromLineFeedsAloneOrWithoutAFile)
{
    testing::TestSession t;
    // A missing file is reported to the caller, but the settings are filled with the defaults all
    // the same.
    EXPECT_EQ(load_settings(t.session), platform::DosError::file_not_found);
    expect_same(t.session.settings, default_settings());

    t.write_host_file('C', "RADOVIVI.SET", "E:\\ZUZ\n306\nLPT3\nPORTRAIT\nA4\n0\nN/A\nOFF\nOFF\nNONE\n9600\nN\n8\n1\nD\n\x00\n\x00\n"s);
    load_settings(t.session);
    EXPECT_EQ(t.session.settings.zuz_path, "E:\\ZUZ");
    EXPECT_EQ(t.session.settings.device_name, "SCODL file format");
    EXPECT_EQ(t.session.settings.config_drive, 'D');
    save_settings(t.session);
    // Written with carriage returns, although the file that was loaded had line feeds alone.
    EXPECT_EQ(t.read_host_file('C', "RADOVIVI.SET"),
              with_crlf("E:\\ZUZ\n306\nLPT3\nPORTRAIT\nA4\n0\nN/A\nOFF\nOFF\nNONE\n9600\nN\n8\n1\nD\n\x00\n\x00\n"s));
}

TEST(SettingsOnDisk, AFileFarLargerThanAnySettingsIsNotReadThrough)
{
    // The limit is on what the reading takes: a good file with much after
    // its values is read, one whose values run on and on is not.
    struct Case {
        std::string name;
        std::string file;
        bool read;
    };
    // An overlong text is cut and its rest dropped, and blanks are skipped, so the last two would
    // be read to their end if the bytes taken were not limited.
    const Case cases[] = {
        {"values, then junk", with_crlf(default_file) + std::string(200'000, 'x'), true},
        {"a first value of 200,000 bytes", std::string(200'000, 'x') + "\r\n", false},
        {"200,000 blanks", std::string(200'000, ' '), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TestSession t;
        t.write_host_file('C', "RADOVIVI.SET", c.file);
        EXPECT_EQ(load_settings(t.session) == platform::DosError::none, c.read);
        // Holds in all three cases: the first file contains the defaults, and the other two are
        // given up for them.
        expect_same(t.session.settings, default_settings());
        // An unread file is not written over unless a setting changes.
        EXPECT_EQ(settings_to_be_saved(t.session), c.read);
    }
}

TEST(SettingsOnDisk, ARunWithoutAFileOrWithAGoodOneAlwaysSaves)
{
    testing::TestSession t;
    load_settings(t.session);
    // Nothing has changed, yet the settings are to be saved, so a first run leaves a file behind.
    EXPECT_TRUE(settings_to_be_saved(t.session));
    t.write_host_file('C', "RADOVIVI.SET", with_crlf(default_file));
    EXPECT_EQ(load_settings(t.session), platform::DosError::none);
    EXPECT_TRUE(settings_to_be_saved(t.session));
}

TEST(SettingsOnDisk, SavedOverEveryHostFaultTheFileIsTheOldOneOrTheNewOne)
{
    const std::string older = "older settings\r\n";
    // Lives outside the scenario, so an operation that does not return leaves the value of the run
    // before; this is why the check looks at it only when there was no crash.
    platform::DosError result = platform::DosError::none;
    const testing::FaultScenario scenario{
        .prepare =
            [&older](testing::TestSession& t) {
                t.write_host_file('C', "RADOVIVI.SET", older);
                t.session.settings = default_settings();
            },
        .operation = [&result](testing::TestSession& t) { result = save_settings(t.session); },
        .check =
            [&](testing::TestSession& t, const testing::FaultPoint& point) {
                const std::string now = t.read_host_file('C', "RADOVIVI.SET");
                const bool saved = now == with_crlf(default_file);
                EXPECT_TRUE(saved || now == older);
                // Once the file has its name it is saved, whatever the sync
                // of its folder says after that.
                if (!point.crashed) {
                    EXPECT_EQ(result == platform::DosError::none, saved) << "saved or not, but told otherwise";
                }
                // Anything else in the directory would be a leftover of the save, which must not
                // stay behind even when it fails.
                EXPECT_EQ(testing::visible_entries(t, 'C'), std::vector<std::string>{"RADOVIVI.SET"});
            },
    };
    for (const testing::SweepReport& report : testing::sweep_every_fault(scenario))
        EXPECT_EQ(report.fault_points, report.host_calls) << report.mode;
}

}  // namespace
}  // namespace zuz
