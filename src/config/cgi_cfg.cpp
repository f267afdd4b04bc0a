#include "config/cgi_cfg.h"

#include <cstdint>

#include "config/text_file.h"
#include "config/writers.h"
#include "files/directory_check.h"
#include "platform/ascii.h"
#include "state/session.h"
#include "ui/screen_conventions.h"

namespace zuz {

namespace {

enum class LineForm {
    fixed,         // the text as it stands
    paper,         // PAPER=NARROW for paper size A, else PAPER=ISOA4
    plotter_type,  // the text, ",", paper size, ",", pen count, the suffix
};

struct DeviceLine {
    std::int16_t first_code;
    std::int16_t last_code;
    LineForm form;
    std::string_view text;
    std::string_view suffix = {};
};

// A device gets every line whose codes hold its own, in this order; codes
// found nowhere get none.
constexpr DeviceLine device_lines[] = {
    {101, 106, LineForm::paper, {}},
    {109, 110, LineForm::paper, {}},
    {113, 114, LineForm::paper, {}},
    {103, 104, LineForm::fixed, "RESOLUTION=120"},
    {114, 114, LineForm::fixed, "RESOLUTION=120"},
    {105, 106, LineForm::fixed, "RESOLUTION=180"},
    {113, 113, LineForm::fixed, "RESOLUTION=180"},
    {111, 111, LineForm::fixed, "PAPER=NARROW"},
    {111, 111, LineForm::fixed, "RIBBON=PROCESS"},
    {202, 215, LineForm::fixed, "PAGESIZE=A"},
    {216, 216, LineForm::plotter_type, "HP_TYPE=7220", ",N,N"},
    {217, 217, LineForm::plotter_type, "HP_TYPE=7440", ",N,N"},
    {243, 243, LineForm::plotter_type, "HP_TYPE=7440", ",N,N"},
    {247, 247, LineForm::plotter_type, "HP_TYPE=7440", ",N,N"},
    {218, 218, LineForm::plotter_type, "HP_TYPE=7470", ",N,N"},
    {248, 248, LineForm::plotter_type, "HP_TYPE=7470", ",N,N"},
    {219, 219, LineForm::plotter_type, "HP_TYPE=7475", ",N,N"},
    {249, 249, LineForm::plotter_type, "HP_TYPE=7475", ",N,N"},
    {220, 220, LineForm::plotter_type, "HP_TYPE=7550", ",N,N"},
    {244, 244, LineForm::plotter_type, "HP_TYPE=7550", ",N,N"},
    // The 7575A takes the 7576's type, the 7570A DraftPro the 7580's.
    {222, 223, LineForm::plotter_type, "HP_TYPE=7576", ",N,N"},
    {221, 221, LineForm::plotter_type, "HP_TYPE=7580", ",N,N"},
    {224, 228, LineForm::plotter_type, "HP_TYPE=7580", ",N,N"},
    {245, 246, LineForm::plotter_type, "HP_TYPE=7580", ",N,N"},
    {250, 252, LineForm::plotter_type, "HP_TYPE=7580", ",N,N"},
    {229, 229, LineForm::plotter_type, "HI_TYPE=29", ",N"},
    {230, 230, LineForm::plotter_type, "HI_TYPE=40", ",N"},
    {231, 231, LineForm::plotter_type, "HI_TYPE=41", ",N"},
    {232, 232, LineForm::plotter_type, "HI_TYPE=42", ",N"},
    {233, 234, LineForm::plotter_type, "HI_TYPE=51", ",N"},
    {235, 236, LineForm::plotter_type, "HI_TYPE=52", ",N"},
    {237, 237, LineForm::plotter_type, "HI_TYPE=56", ",N"},
    {238, 238, LineForm::plotter_type, "HI_TYPE=61", ",N"},
    {239, 239, LineForm::plotter_type, "HI_TYPE=62", ",N"},
    {242, 242, LineForm::plotter_type, "HI_TYPE=695", ",N"},
    {254, 254, LineForm::plotter_type, "RD_TYPE=980"},
    {255, 255, LineForm::plotter_type, "RD_TYPE=990"},
    {256, 256, LineForm::plotter_type, "RD_TYPE=2000"},
    {257, 257, LineForm::plotter_type, "RD_TYPE=3300"},
    {261, 261, LineForm::fixed, "VERSA=V80"},
    {262, 262, LineForm::fixed, "VERSA=2552"},
    {263, 263, LineForm::fixed, "VERSA=2558"},
    {264, 264, LineForm::fixed, "VERSA=VERSACOLOR"},
    // The Polaroid Turbo Palette (305) shares this driver but not its lines.
    {301, 301, LineForm::fixed, "CAMERA=BELLHOWL"},
    {301, 301, LineForm::fixed, "BELLHOWL=3"},
    {306, 306, LineForm::fixed, "CAMERA=MTXSCODL"},
    {306, 306, LineForm::fixed, "MTXS_DEV=2,0"},
    {306, 306, LineForm::fixed, "MTXS_CMAP=PRESET"},
    {306, 306, LineForm::fixed, "MTXS_LUTC=3"},
};

constexpr std::int16_t first_plotter = 200;
constexpr std::int16_t first_film_recorder = 300;
constexpr std::string_view file_name = "\\CGI.CFG";

bool equals_ignoring_case(std::string_view text, std::string_view upper)
{
    return platform::ascii_upper(text) == upper;
}

std::string device_line(const DeviceLine& line, const InstallSettings& s)
{
    switch (line.form) {
    case LineForm::fixed: break;
    case LineForm::paper: return equals_ignoring_case(s.paper_size, "A") ? "PAPER=NARROW" : "PAPER=ISOA4";
    case LineForm::plotter_type:
        return std::string(line.text) + "," + std::string(s.paper_size) + "," + std::to_string(s.pen_count) +
               std::string(line.suffix);
    }
    return std::string(line.text);
}

}  // namespace

std::string cgi_cfg_text(const InstallSettings& s)
{
    const std::string driver(s.driver_name);
    const std::string port(s.port);
    std::string text;
    const auto line = [&text](std::string_view value) {
        text += value;
        text += dos_line_end;
    };
    line("PRINTER=" + driver);
    line(driver + "=" + port);
    line("ORIENTATION=" + std::string(s.orientation));
    if (s.port_is_serial == 1) {
        line(port + "=" + std::to_string(s.baud_rate) + "," + std::string(1, s.parity) + "," +
             std::to_string(s.data_bits) + "," + std::to_string(s.stop_bits));
        if (s.device_code < first_film_recorder)
            line(equals_ignoring_case(s.xon_xoff, "ON") ? "FLAGGING=XONXOFF" : "FLAGGING=HARDWIRE");
    }
    if (s.device_code < first_plotter)
        line("FF=" + std::string(s.form_feed));
    for (const DeviceLine& rule : device_lines)
        if (s.device_code >= rule.first_code && s.device_code <= rule.last_code)
            line(device_line(rule, s));
    return text;
}

void write_cgi_cfg(Session& session)
{
    platform::Machine& machine = session.machine;
    const WorkBuffer directory(session.settings.zuz_path.view());
    bool saved = false;
    // A directory that fits leaves room for the file's name: nothing is
    // made for one that does not.
    if (directory_fits(session, directory.view()) && check_directory(session, directory.c_str()) == 1) {
        const WorkBuffer path(std::string(session.settings.zuz_path) + std::string(file_name));
        const std::string text = cgi_cfg_text(session.settings);
        const Lines lines = split_lines(text);
        // The file takes its name only when it is complete; a close that
        // failed after that (the folder's sync) still leaves it whole.
        saved = write_text_file(machine.dos, path.view(), lines) == platform::DosError::none ||
                file_holds_text(machine.dos, path.view(), lines);
    }
    // In the colour the directory check left: the normal one after any
    // question or message of its own.
    if (!saved)
        ui::transient_message(machine, "CGI.CFG file not saved. ", ui::Beep::yes, ui::MessageColour::current);
    ui::set_normal(machine);
}

}  // namespace zuz
