// The main menu: the installer's home screen, drawn afresh on every pass,
// with the actions it carries out itself (the drive of the start-up files,
// saved copies of them, the ZUZ drivers directory, leaving) and the hand-over
// to the other screens.
#include "shell/main_menu.h"

#include <array>
#include <cctype>
#include <string>
#include <string_view>

#include "config/writers.h"
#include "devices/color_device_form.h"
#include "files/copy_files_menu.h"
#include "files/directory_check.h"
#include "shell/notices.h"
#include "state/session.h"
#include "ui/line_editor.h"
#include "ui/screen_conventions.h"

namespace zuz {

namespace {

constexpr std::string_view menu_keys = "012345678SLACGFIE\r ";
constexpr std::string_view drive_keys = "0\r ABCDEFGHIJKLMNOPQRSTUVWXYZ";

constexpr ui::MenuText help_lines[] = {
    {55, 1, "ZUZ Installation Problems?"},
    {55, 2, "(800) XXX.XXXX"},
};

struct StartupFile {
    std::string_view source;  // after the drive letter
    std::string_view proposed_copy;
};
constexpr StartupFile autoexec_bat{":\\AUTOEXEC.BAT", ":\\AUTOEXEC.SAV"};
constexpr StartupFile config_sys{":\\CONFIG.SYS", ":\\CONFIG.SAV"};

void draw_main_menu(Session& session)
{
    const InstallSettings& s = session.settings;
    const std::array<ui::MenuItem, 8> items{{
        {"  - Select Color Device", '1', 9, 'S', std::string(s.device_name)},
        {"  - Select CONFIG.SYS Location", '2', 11, 'l', std::string(1, s.config_drive) + ":\\"},
        {"  - Save Current AUTOEXEC.BAT", '3', 22, 'A'},
        {"  - Save Current CONFIG.SYS", '4', 22, 'C'},
        {"  - Select ZUZ Files Location", '5', 16, 'G', std::string(s.zuz_path)},
        {"  - Copy ZUZ Files To Directory", '6', 18, 'F'},
        {"  - Complete Installation", '7', 18, 'I'},
        {"  - Exit", '8', 9, 'E'},
    }};
    ui::draw_hotkey_menu(session.machine, {.title = "ZUZ Installation", .items = items, .normal_texts = help_lines});
}

void upper_case(WorkBuffer& text)
{
    for (char* c = text.data(); *c != '\0'; ++c)
        *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
}

// A question written over the selection prompt, which it covers whole.
int ask_over_prompt(platform::Machine& machine, std::string_view question)
{
    machine.screen.move_cursor(1, ui::status_row);
    ui::set_bright(machine);
    machine.screen.write(question);
    return ui::yes_no_answer(machine, ui::yes_keys, ui::no_keys);
}

void select_config_drive(Session& session)
{
    platform::Machine& machine = session.machine;
    ui::set_bright(machine);
    machine.screen.move_cursor(1, ui::status_row);
    machine.screen.clear_to_end_of_line();
    machine.screen.write("Enter CONFIG.SYS drive: ");
    const std::uint8_t key = ui::selection_loop(machine, drive_keys, session.settings.config_drive);
    if (key >= 'A' && key <= 'Z')
        session.settings.config_drive = static_cast<char>(key);
}

// Written in whatever colour is current: bright, or normal after the
// directory check has asked the user something.
void show_not_saved(platform::Machine& machine)
{
    machine.screen.move_cursor(1, ui::status_row);
    machine.screen.clear_to_end_of_line();
    machine.screen.write("File not saved. ");
    ui::beep(machine);
    ui::pause(machine);
}

// The directory of a typed name: up to its last backslash, the root kept for
// a bare drive ("A:\"), the whole entry when it holds no backslash.
void cut_to_directory(WorkBuffer& entry)
{
    const std::string_view name = entry.view();
    const std::size_t last = name.rfind('\\');
    if (last == std::string_view::npos)
        return;
    entry.assign(name.substr(0, last == 2 ? 3 : last));
}

// Reads one line of the source, at most the buffer's capacity, into the
// copy buffer; false at the end of the source.
bool read_line_piece(platform::DosFile& source, WorkBuffer& line, std::string& piece)
{
    piece.clear();
    while (piece.size() < line.capacity()) {
        const int byte = source.read_byte();
        if (byte < 0)
            break;
        piece += static_cast<char>(byte);
        if (byte == '\n')
            break;
    }
    line.assign(piece);
    return !piece.empty();
}

// Whether a file of that name can be opened for reading (it is closed again
// at once).
bool file_exists(platform::Dos& dos, std::string_view path)
{
    platform::OpenResult probe = dos.open(path, platform::FileMode::read_text);
    if (!probe.ok())
        return false;
    probe.file.close();
    return true;
}

// Copies the start-up file named in the name buffer to the name in the entry
// buffer, both as text. The copy takes the target's place only when it is
// closed, so a failed write leaves no half copy and keeps an older one.
void copy_startup_file(Session& session)
{
    platform::Dos& dos = session.machine.dos;
    platform::OpenResult source = dos.open(session.name_buffer.view(), platform::FileMode::read_text);
    if (!source.ok())
        return;

    platform::OpenResult copy = dos.open(session.entry_buffer.view(), platform::FileMode::write_text);
    platform::DosError error = copy.error;
    if (copy.ok()) {
        // A line may hold a zero byte, so the piece is kept with its length.
        // A failed write is reported again by close.
        std::string piece;
        while (read_line_piece(source.file, session.copy_buffer, piece))
            copy.file.write(piece);
        session.copy_buffer.clear();
        error = copy.file.close();
    }
    source.file.close();
    if (error != platform::DosError::none)
        show_not_saved(session.machine);
}

void save_startup_copy(Session& session, const StartupFile& file)
{
    platform::Machine& machine = session.machine;
    const std::string drive(1, session.settings.config_drive);
    session.name_buffer = drive + std::string(file.source);
    session.entry_buffer = drive + std::string(file.proposed_copy);

    ui::status_prompt(machine, "Enter path and name for saved file: ");
    const int result = ui::edit_line(machine, session.entry_buffer.data(), session.entry_buffer.capacity());
    upper_case(session.entry_buffer);
    session.copy_buffer = session.entry_buffer.view();

    if (session.entry_buffer.empty()) {
        if (result == 0)
            ui::transient_message(machine, "Invalid path name.  File not saved. ");
        return;
    }

    cut_to_directory(session.entry_buffer);
    const int directory_ok = check_directory(session, session.entry_buffer.c_str());
    session.entry_buffer = session.copy_buffer.view();

    int write_it = 0;
    if (directory_ok == 1) {
        write_it = 1;
        if (file_exists(machine.dos, session.entry_buffer.view())) {
            machine.screen.move_cursor(1, ui::status_row);
            machine.screen.clear_to_end_of_line();
            machine.screen.write("File exists.  Overwrite? (Y/N) ");
            write_it = ui::yes_no_answer(machine, ui::yes_keys, ui::no_keys, ui::AfterAnswer::keep_colour);
        }
    }
    if (write_it != 1) {
        show_not_saved(machine);
        return;
    }

    copy_startup_file(session);
    machine.screen.move_cursor(1, ui::status_row);
    machine.screen.clear_to_end_of_line();
}

void select_zuz_location(Session& session)
{
    platform::Machine& machine = session.machine;
    ui::status_prompt(machine, "Enter ZUZ drivers path: ");
    session.entry_buffer = session.settings.zuz_path.view();
    if (ui::edit_line(machine, session.entry_buffer.data(), session.entry_buffer.capacity()) == 1)
        return;
    upper_case(session.entry_buffer);
    if (check_directory(session, session.entry_buffer.c_str()) == 1)
        session.settings.zuz_path = session.entry_buffer.view();
}

class MainMenu {
public:
    explicit MainMenu(Session& session) : m_session(session) {}

    void run()
    {
        while (m_running < 0) {
            draw_main_menu(m_session);
            act(ui::selection_loop(m_session.machine, menu_keys));
            ui::set_normal(m_session.machine);
        }
    }

private:
    void act(std::uint8_t key)
    {
        switch (key) {
        case '1': case 'S': select_color_device(m_session); break;
        case '2': case 'L': select_config_drive(m_session); break;
        case '3': case 'A': save_startup_copy(m_session, autoexec_bat); break;
        case '4': case 'C': save_startup_copy(m_session, config_sys); break;
        case '5': case 'G': select_zuz_location(m_session); break;
        case '6': case 'F': copy_files_menu(m_session); break;
        case '7': case 'I': complete_installation(); break;
        default: exit_menu(); break;
        }
    }

    void complete_installation()
    {
        if (ask_over_prompt(m_session.machine,
                            "Complete installation by modifiying CONFIG.SYS and AUTOEXEC.BAT? (Y/N) ")
            != 1)
            return;
        m_completed = 1;
        update_config_sys(m_session);
        update_autoexec(m_session);
        write_cgi_cfg(m_session);
        show_reboot_notice(m_session);
    }

    void exit_menu()
    {
        if (m_completed == 1 || ask_over_prompt(m_session.machine, "Exit without completing installation? (Y/N) ") == 1)
            m_running = 0;
    }

    Session& m_session;
    int m_running = -1;
    int m_completed = 0;
};

}  // namespace

void run_main_menu(Session& session)
{
    load_settings(session);
    MainMenu(session).run();
}

}  // namespace zuz
