/*
 * Tests the text of CGI.CFG and its way to the disk. Settings start from the defaults and a
 * catalogue device, a case changes what it needs, and the whole text is compared, either as a file
 * made by write_cgi_cfg or as the result of cgi_cfg_text. The later tests give write_cgi_cfg an
 * older file, a missing directory or a failing host, and check the file, the drive events and the
 * status line. Directories, typed keys and faults must be set up first, because the call runs
 * through its prompts without coming back to the test.
 */
#include "config/cgi_cfg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "config/writers.h"
#include "state/install_settings.h"
#include "support/test_session.h"

namespace zuz {
namespace {

using testing::TestSession;

// Everything the catalogue does not decide stays at its default, which is why the expected texts
// below show LPT1 and LANDSCAPE unless a case changes them.
InstallSettings device(int code)
{
    InstallSettings s = default_settings();
    set_device_from_catalogue(s, code);
    return s;
}

// The port's name and its serial flag are separate fields that have to agree. A case that moves on
// to COM2 changes the name alone and keeps the flag set here.
InstallSettings on_com1(int code)
{
    InstallSettings s = device(code);
    s.port = "COM1";
    s.port_is_serial = 1;
    return s;
}

TEST(CgiCfgWriter, ThePortTheSerialLineAndTheDeviceLines)
{
    // The 6 in HP_TYPE=7475,A,6,N,N comes from pen_count; the 7575A case below sets only that
    // field and gets its 8. Cases that leave it alone show 0.
    InstallSettings hp_7475a = on_com1(219);
    hp_7475a.pen_count = 6;
    hp_7475a.pens = "6";

    // No serial field keeps its default of 9600,N,8,1, so a field that is ignored or swapped shows
    // in COM2=2400,E,7,2. XON/XOFF is on as well, and still no FLAGGING line may appear for this
    // device.
    InstallSettings film_recorder = on_com1(301);
    film_recorder.port = "COM2";
    film_recorder.baud_rate = 2400;
    film_recorder.parity = 'E';
    film_recorder.data_bits = 7;
    film_recorder.stop_bits = 2;
    film_recorder.xon_xoff = "ON";

    InstallSettings xon_lower_case = on_com1(219);
    xon_lower_case.xon_xoff = "on";

    // The path is written where a port name would stand. The port is not serial, so neither a line
    // of COM settings nor a FLAGGING line follows.
    InstallSettings output_file = device(219);
    output_file.port = "C:\\PLOTS\\OUT.PLT";
    output_file.port_is_file = 1;

    // A code below 200, so a form feed line is due, here with OFF. The paper size A4 has to come
    // out as ISOA4.
    InstallSettings a4_printer = device(109);
    a4_printer.paper_size = "A4";
    a4_printer.form_feed = "OFF";
    a4_printer.orientation = "PORTRAIT";

    InstallSettings calcomp_a4 = device(210);
    calcomp_a4.paper_size = "A4";

    InstallSettings hp_7575a = device(222);
    hp_7575a.pen_count = 8;

    struct Case {
        std::string_view name;
        InstallSettings settings;
        std::string text;
    };
    // The order of the lines is part of what is tested: PRINTER, the driver's port, ORIENTATION,
    // then the serial settings and FLAGGING, then FF, and the device's own lines last.
    const Case cases[] = {
        {"a Hewlett Packard 7475A on COM1", hp_7475a,
         "PRINTER=HPGLPLTR\nHPGLPLTR=COM1\nORIENTATION=LANDSCAPE\nCOM1=9600,N,8,1\nFLAGGING=HARDWIRE\n"
         "HP_TYPE=7475,A,6,N,N\n"},
        {"a film recorder on a COM port: no flagging, no form feed", film_recorder,
         "PRINTER=BELLHOWL\nBELLHOWL=COM2\nORIENTATION=LANDSCAPE\nCOM2=2400,E,7,2\nCAMERA=BELLHOWL\nBELLHOWL=3\n"},
        {"XON/XOFF on in lower case", xon_lower_case,
         "PRINTER=HPGLPLTR\nHPGLPLTR=COM1\nORIENTATION=LANDSCAPE\nCOM1=9600,N,8,1\nFLAGGING=XONXOFF\n"
         "HP_TYPE=7475,A,0,N,N\n"},
        {"an output file as port", output_file,
         "PRINTER=HPGLPLTR\nHPGLPLTR=C:\\PLOTS\\OUT.PLT\nORIENTATION=LANDSCAPE\nHP_TYPE=7475,A,0,N,N\n"},
        {"an A4 printer", a4_printer,
         "PRINTER=HPPJ180\nHPPJ180=LPT1\nORIENTATION=PORTRAIT\nFF=OFF\nPAPER=ISOA4\n"},
        {"a Calcomp plotter, whatever its paper", calcomp_a4,
         "PRINTER=CALPLOT\nCALPLOT=LPT1\nORIENTATION=LANDSCAPE\nPAGESIZE=A\n"},
        {"the 7575A is written as 7576", hp_7575a,
         "PRINTER=HPGLPLTR\nHPGLPLTR=LPT1\nORIENTATION=LANDSCAPE\nHP_TYPE=7576,A,8,N,N\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSession t;
        // Made beforehand because the writer asks before it creates a missing directory, and no
        // key is typed here to answer it.
        t.make_host_directory('C', "CP10/ZUZ");
        t.session.settings = c.settings;
        write_cgi_cfg(t.session);
        EXPECT_EQ(t.read_host_file('C', "CP10/ZUZ/CGI.CFG"), testing::with_crlf(c.text));
    }
}

// The device lines by code, as the table of the file's format lists them,
// with the paper size A4 and four pens.
std::map<int, std::vector<std::string>> expected_device_lines()
{
    // Codes that share the same device lines, with those lines in the order the file must have
    // them.
    struct Row {
        std::vector<int> codes;
        std::vector<std::string> lines;
    };
    const auto span = [](int first, int last) {
        std::vector<int> codes;
        for (int code = first; code <= last; ++code)
            codes.push_back(code);
        return codes;
    };
    // The families differ in what follows the pen count: two N fields for hp, one for hi and none
    // for rd. hp("7475") gives HP_TYPE=7475,A4,4,N,N.
    const auto hp = [](std::string type) { return std::vector<std::string>{"HP_TYPE=" + type + ",A4,4,N,N"}; };
    const auto hi = [](std::string type) { return std::vector<std::string>{"HI_TYPE=" + type + ",A4,4,N"}; };
    const auto rd = [](std::string type) { return std::vector<std::string>{"RD_TYPE=" + type + ",A4,4"}; };
    // A code without a row is expected to get no device lines. 108 is one of them although it
    // shares its driver with 216, so the lines go by the code and not by the driver.
    const Row rows[] = {
        {{101, 102, 109, 110}, {"PAPER=ISOA4"}},
        {{103, 104, 114}, {"PAPER=ISOA4", "RESOLUTION=120"}},
        {{105, 106, 113}, {"PAPER=ISOA4", "RESOLUTION=180"}},
        {{111}, {"PAPER=NARROW", "RIBBON=PROCESS"}},
        {span(202, 215), {"PAGESIZE=A"}},
        {{216}, hp("7220")},
        {{217, 243, 247}, hp("7440")},
        {{218, 248}, hp("7470")},
        {{219, 249}, hp("7475")},
        {{220, 244}, hp("7550")},
        {{222, 223}, hp("7576")},
        {{221, 224, 225, 226, 227, 228, 245, 246, 250, 251, 252}, hp("7580")},
        {{229}, hi("29")}, {{230}, hi("40")}, {{231}, hi("41")}, {{232}, hi("42")},
        {{233, 234}, hi("51")}, {{235, 236}, hi("52")}, {{237}, hi("56")}, {{238}, hi("61")},
        {{239}, hi("62")}, {{242}, hi("695")},
        {{254}, rd("980")}, {{255}, rd("990")}, {{256}, rd("2000")}, {{257}, rd("3300")},
        {{261}, {"VERSA=V80"}}, {{262}, {"VERSA=2552"}}, {{263}, {"VERSA=2558"}}, {{264}, {"VERSA=VERSACOLOR"}},
        {{301}, {"CAMERA=BELLHOWL", "BELLHOWL=3"}},
        {{306}, {"CAMERA=MTXSCODL", "MTXS_DEV=2,0", "MTXS_CMAP=PRESET", "MTXS_LUTC=3"}},
    };
    std::map<int, std::vector<std::string>> by_code;
    for (const Row& row : rows)
        for (int code : row.codes) {
            // A second row for a code would silently replace the first one, so the table is
            // checked while it is turned round.
            EXPECT_FALSE(by_code.contains(code)) << code << " stands in two rows";
            by_code[code] = row.lines;
        }
    return by_code;
}

std::string text_for_code(const InstallSettings& base, int code)
{
    InstallSettings s = base;
    // Only the code is replaced; the driver and the port stay those of `base`, which lets the test
    // below try codes the catalogue does not hold.
    s.device_code = static_cast<std::int16_t>(code);
    s.paper_size = "A4";
    s.pen_count = 4;
    return cgi_cfg_text(s);
}

TEST(CgiCfgText, EveryCodeOfTheCatalogueGetsTheDeviceLinesOfItsRow)
{
    std::map<int, std::vector<std::string>> table = expected_device_lines();
    int devices = 0;
    for (int class_number = 1; class_number <= 3; ++class_number) {
        const auto entries = device_class_entries(class_number);
        // Position 0 is the blank entry of the class and is no device.
        for (std::size_t position = 1; position < entries.size(); ++position) {
            const DeviceEntry& entry = entries[position];
            ++devices;
            const InstallSettings s = device(entry.device_code);
            const std::string driver(entry.driver_name);
            // The driver's name stands twice, as the value of PRINTER and as the key of the port
            // line: 219 gives PRINTER=HPGLPLTR and then HPGLPLTR=LPT1.
            std::string expected = "PRINTER=" + driver + "\n" + driver + "=LPT1\nORIENTATION=LANDSCAPE\n";
            if (entry.device_code < 200)
                expected += "FF=ON\n";
            // operator[] makes an empty list for a code without a row, so the loop then adds
            // nothing.
            for (const std::string& line : table[entry.device_code])
                expected += line + "\n";
            // Each code is struck off once met, along with any empty list just made, so whatever
            // is left at the end is a code that no device has.
            table.erase(entry.device_code);
            EXPECT_EQ(text_for_code(s, entry.device_code), testing::with_crlf(expected)) << entry.display_name;
        }
    }
    // 21 + 64 + 6 devices. Without this count, empty class lists would let the loops pass with
    // nothing compared.
    EXPECT_EQ(devices, 91);
    EXPECT_TRUE(table.empty()) << "the table names a code the catalogue does not hold";

    // Codes outside the catalogue get none.
    const std::string head = "PRINTER=EPSONLQC\nEPSONLQC=LPT1\nORIENTATION=LANDSCAPE\n";
    // The base codes count as outside too, although the catalogue has blank entries for them. 99
    // and 100 still get FF=ON, because that line asks only for a code below 200.
    for (int code : {99, 100, 200, 265, 300, 307})
        EXPECT_EQ(text_for_code(default_settings(), code), testing::with_crlf(head + (code < 200 ? "FF=ON\n" : "")))
            << code;
}

// ---- In the ZUZ drivers directory -----------------------------------------

TEST(CgiCfgWriter, AnOlderFileIsReplacedWhole)
{
    TestSession t;
    t.session.settings = default_settings();
    t.make_host_directory('C', "CP10/ZUZ");
    // Seven lines, none of which may survive among the six of the new file.
    t.write_host_file('C', "CP10/ZUZ/CGI.CFG", "PRINTER=OLD\r\nOLD=LPT2\r\nA=1\r\nB=2\r\nC=3\r\nD=4\r\nE=5\r\n");
    write_cgi_cfg(t.session);
    EXPECT_EQ(t.read_host_file('C', "CP10/ZUZ/CGI.CFG"),
              "PRINTER=EPSONLQC\r\nEPSONLQC=LPT1\r\nORIENTATION=LANDSCAPE\r\nFF=ON\r\nPAPER=NARROW\r\n"
              "RESOLUTION=180\r\n");
    EXPECT_EQ(t.drive_events.lines, std::vector<std::string>{"wrote C:\\CP10\\ZUZ\\CGI.CFG"});
    EXPECT_EQ(t.console.beeps, 0);
}

TEST(CgiCfgWriter, AMissingDirectoryIsMadeOnRequest)
{
    TestSession t;
    t.session.settings = default_settings();
    // Typed before the call, which reads it as the answer to its question. This one key covers
    // both missing levels, and the parent is made first.
    t.console.type("Y");
    write_cgi_cfg(t.session);
    EXPECT_TRUE(t.host_exists('C', "CP10/ZUZ/CGI.CFG"));
    EXPECT_EQ(t.drive_events.lines, (std::vector<std::string>{"made C:\\CP10", "made C:\\CP10\\ZUZ",
                                                               "wrote C:\\CP10\\ZUZ\\CGI.CFG"}));
}

TEST(CgiCfgWriter, WhenTheFileCannotBeSavedTheUserIsToldInTheColourLeft)
{
    struct Case {
        std::string_view name;
        std::string_view zuz_path;
        std::string_view keys;
        std::function<void(TestSession&)> before;
    };
    // A path whose file name would not fit a working buffer.
    std::string deep = "C:";
    // 21 levels of 9 characters after "C:" make 191; the last "\\D" brings it to 193, and
    // "\\CGI.CFG" would make 201.
    for (int level = 0; level < 21; ++level)
        deep += "\\DIRECTRY";
    deep += "\\D";
    // Only the first case has a question to answer, and its N declines the directory. The others
    // fail before one is asked or have the directory already.
    const Case cases[] = {
        {"creation refused", "C:\\CP10\\ZUZ", "N", {}},
        {"no full path name", "CP10", "", {}},
        {"disk full", "C:\\CP10\\ZUZ", "", [](TestSession& t) {
             t.make_host_directory('C', "CP10/ZUZ");
             // The fault starts with the first write and holds for every later one, so trying
             // again cannot succeed either.
             t.host.fail(platform::HostCall::write, 1, testing::HostFault::disk_full,
                         testing::FaultRepeat::from_then_on);
         }},
        {"write protected when put in place", "C:\\CP10\\ZUZ", "", [](TestSession& t) {
             t.make_host_directory('C', "CP10/ZUZ");
             // A new file takes its name by a link, where the host has
             // unnamed files, or by a rename.
             for (const platform::HostCall call : {platform::HostCall::link, platform::HostCall::rename})
                 t.host.fail(call, 1, testing::HostFault::write_protected, testing::FaultRepeat::from_then_on);
         }},
        {"a name too long for its buffer", deep, "", [&deep](TestSession& t) {
             // Drops "C:\\" and turns the backslashes into the host's slashes. With the directory
             // really there, only the length of the name is left to make the save fail.
             std::string host = deep.substr(3);
             std::replace(host.begin(), host.end(), '\\', '/');
             t.make_host_directory('C', host);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSession t;
        t.session.settings = default_settings();
        t.session.settings.zuz_path = c.zuz_path;
        t.console.type(c.keys);
        // The first two cases have no preparation, and calling an empty std::function would throw.
        if (c.before)
            c.before(t);
        // The normal colour, which the message has to take over: a bright one would not give the
        // 80 'n' cells expected below.
        t.machine.screen.set_attribute(0x17);
        write_cgi_cfg(t.session);
        // Lifted before the checks, so that nothing after the call can fail because of them.
        t.host.clear_faults();
        const std::string message = "CGI.CFG file not saved. ";
        EXPECT_EQ(t.row_text(25).substr(0, message.size()), message);
        EXPECT_EQ(t.row_attributes(25), std::string(80, 'n'));
        EXPECT_EQ(t.console.pauses_ms.back(), 2000);
        // Only a lower bound, since the cases reach the message by different ways.
        EXPECT_GE(t.console.beeps, 1);
        EXPECT_TRUE(t.drive_events.lines.empty());
        EXPECT_EQ(t.machine.screen.attribute(), 0x17);
    }
}

}  // namespace
}  // namespace zuz
