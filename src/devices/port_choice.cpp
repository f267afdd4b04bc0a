#include "devices/port_choice.h"

#include <array>
#include <string>
#include <string_view>

#include "devices/com_port_setup.h"
#include "files/typed_path.h"
#include "state/session.h"
#include "ui/choice_line.h"
#include "ui/screen_conventions.h"

namespace zuz {

namespace {

using ui::BrightMark;

enum class PortKind { parallel, serial, file };

struct PortPick {
    PortKind kind;
    char number;  // the port's digit; none for a file
};

// The stored text leaves blanks for the label and the digits.
constexpr std::array port_marks = {
    BrightMark{1, "Port:"}, BrightMark{7, "1"},  BrightMark{16, "2"}, BrightMark{25, "3"}, BrightMark{34, "4"},
    BrightMark{43, "5"},    BrightMark{52, "6"}, BrightMark{61, "7"}, BrightMark{70, "8 O"},
};
constexpr std::array<std::string_view, 8> port_keys = {"1", "2", "3", "4", "5", "6", "7", "8O"};
constexpr std::array<PortPick, 8> port_picks = {{
    {PortKind::parallel, '1'},
    {PortKind::parallel, '2'},
    {PortKind::parallel, '3'},
    {PortKind::serial, '1'},
    {PortKind::serial, '2'},
    {PortKind::serial, '3'},
    {PortKind::serial, '4'},
    {PortKind::file, '\0'},
}};
constexpr ui::ChoiceLine port_line{"        LPT 1;   LPT 2;   LPT 3;   COM 1;   COM 2;"
                                   "   COM 3;   COM 4;    ther:",
                                   port_marks, port_keys};

void set_port(InstallSettings& s, std::string_view port, PortKind kind)
{
    s.port = port;
    s.port_is_serial = kind == PortKind::serial ? 1 : 0;
    s.port_is_file = kind == PortKind::file ? 1 : 0;
}

// Opening for writing creates the file empty; it is on the disk once it is
// closed, and only then is the path known to be writable.
bool create_empty_file(platform::Dos& dos, std::string_view path)
{
    platform::OpenResult created = dos.open(path, platform::FileMode::write_text);
    return created.ok() && created.file.close() == platform::DosError::none;
}

void show_invalid_path(platform::Machine& machine)
{
    ui::transient_message(machine, "Invalid path. ", ui::Beep::yes, ui::MessageColour::current);
}

// The messages after the directory check are written in the colour it leaves: bright, or
// normal once it has asked the user something.
void choose_output_file(Session& session)
{
    platform::Machine& machine = session.machine;
    const TypedPath typed = ask_path(session, {"Enter file path and name: ", "", PathKind::file});
    switch (typed.answer) {
    case PathAnswer::abandoned:
    case PathAnswer::empty:
    case PathAnswer::refused:
    case PathAnswer::kept:
        break;
    case PathAnswer::overwrite:
        set_port(session.settings, typed.entry.view(), PortKind::file);
        break;
    case PathAnswer::accepted:
        if (create_empty_file(machine.dos, typed.entry.view()))
            set_port(session.settings, typed.entry.view(), PortKind::file);
        else
            show_invalid_path(machine);
        break;
    case PathAnswer::unknown:
        show_invalid_path(machine);
        break;
    }
    ui::set_normal(machine);
}

}  // namespace

void choose_port(Session& session)
{
    const std::optional<PortPick> pick = ui::choose_value<PortPick>(session.machine, port_line, port_picks);
    if (!pick)
        return;
    switch (pick->kind) {
    case PortKind::parallel:
        set_port(session.settings, std::string("LPT") + pick->number, PortKind::parallel);
        break;
    case PortKind::serial:
        // The setup comes first; the port takes its name when it returns.
        com_port_setup(session, pick->number - '0');
        set_port(session.settings, std::string("COM") + pick->number, PortKind::serial);
        break;
    case PortKind::file:
        choose_output_file(session);
        break;
    }
}

}  // namespace zuz
