#include "state/install_settings.h"

#include <optional>

#include "catalogue/catalogue.h"
#include "state/session.h"

namespace zuz {

namespace {

constexpr int default_device_code = 105;
constexpr int end_of_file = -1;

bool is_white_space(int byte)
{
    return byte == ' ' || (byte >= '\t' && byte <= '\r');
}

// Reads the file's values the way the installer always has: a text runs up
// to the next white space, a number is an optional sign and digits, and a
// single-byte value steps over the line break before it and takes whatever
// byte comes next. Each read says whether it found a value; the first that
// does not ends the reading.
class SettingsReader {
public:
    explicit SettingsReader(const std::function<int()>& next_byte) : m_next_byte(next_byte) {}

    template <std::size_t Size>
    bool text(FixedText<Size>& field)
    {
        skip_white_space();
        if (peek() == end_of_file)
            return false;
        std::string value;
        while (peek() != end_of_file && !is_white_space(peek())) {
            if (value.size() < field.capacity())
                value += static_cast<char>(peek());
            take();
        }
        field = value;
        return true;
    }

    bool number(std::int16_t& field)
    {
        skip_white_space();
        bool negative = false;
        if (peek() == '+' || peek() == '-') {
            negative = peek() == '-';
            take();
        }
        if (!is_digit(peek()))
            return false;
        // A number too large for the field counts as no number at all.
        long value = 0;
        while (is_digit(peek())) {
            value = value * 10 + (peek() - '0');
            if (value > 32768)
                return false;
            take();
        }
        value = negative ? -value : value;
        if (value > 32767)
            return false;
        field = static_cast<std::int16_t>(value);
        return true;
    }

    template <typename Byte>
    bool byte(Byte& field)
    {
        int value = '\r';
        while (value == '\r' || value == '\n') {
            value = take();
            if (value == end_of_file)
                return false;
        }
        field = static_cast<Byte>(value);
        return true;
    }

private:
    static bool is_digit(int byte) { return byte >= '0' && byte <= '9'; }

    int peek()
    {
        if (!m_peeked)
            m_peeked = m_next_byte();
        return *m_peeked;
    }
    int take()
    {
        const int byte = peek();
        m_peeked.reset();
        return byte;
    }
    void skip_white_space()
    {
        while (is_white_space(peek()))
            take();
    }

    const std::function<int()>& m_next_byte;
    std::optional<int> m_peeked;
};

void read_values(SettingsReader& in, InstallSettings& s)
{
    // The file's order; reading stops at the first value that is missing.
    in.text(s.zuz_path) && in.number(s.device_code) && in.text(s.port) && in.text(s.orientation)
        && in.text(s.paper_size) && in.number(s.pen_count) && in.text(s.pens) && in.text(s.form_feed)
        && in.text(s.xon_xoff) && in.text(s.parity_name) && in.number(s.baud_rate) && in.byte(s.parity)
        && in.number(s.data_bits) && in.number(s.stop_bits) && in.byte(s.config_drive)
        && in.byte(s.port_is_file) && in.byte(s.port_is_serial);
}

// A text whose first byte is a zero reads as empty. Saved, it would be an
// empty line, which the reader skips, and every later value would then be
// read into the field before it; so it takes its default, and a saved file
// always reads back to the same values.
void default_empty_texts(InstallSettings& s)
{
    const InstallSettings d = default_settings();
    const auto keep = [](auto& field, const auto& fallback) {
        if (field.empty())
            field = fallback.view();
    };
    keep(s.zuz_path, d.zuz_path);
    keep(s.port, d.port);
    keep(s.orientation, d.orientation);
    keep(s.paper_size, d.paper_size);
    keep(s.pens, d.pens);
    keep(s.form_feed, d.form_feed);
    keep(s.xon_xoff, d.xon_xoff);
    keep(s.parity_name, d.parity_name);
}

}  // namespace

InstallSettings default_settings()
{
    InstallSettings s;
    s.zuz_path = "C:\\CP10\\ZUZ";
    s.port = "LPT1";
    s.orientation = "LANDSCAPE";
    s.paper_size = "A";
    s.pen_count = 0;
    s.pens = "N/A";
    s.form_feed = "ON";
    s.xon_xoff = "OFF";
    s.parity_name = "NONE";
    s.baud_rate = 9600;
    s.parity = 'N';
    s.data_bits = 8;
    s.stop_bits = 1;
    s.config_drive = 'C';
    s.port_is_file = 0;
    s.port_is_serial = 0;
    set_device_from_catalogue(s, default_device_code);
    return s;
}

void set_device_from_catalogue(InstallSettings& settings, int device_code)
{
    std::optional<DeviceEntry> entry = lookup_device(device_code);
    if (!entry)
        entry = lookup_device(default_device_code);
    settings.device_code = entry->device_code;
    settings.device_name = entry->display_name;
    settings.driver_name = entry->driver_name;
}

InstallSettings parse_settings(const std::function<int()>& next_byte)
{
    InstallSettings settings = default_settings();
    SettingsReader reader(next_byte);
    read_values(reader, settings);
    default_empty_texts(settings);
    set_device_from_catalogue(settings, settings.device_code);
    return settings;
}

std::string format_settings(const InstallSettings& s)
{
    std::string out;
    const auto line = [&out](std::string_view value) {
        out += value;
        out += '\n';
    };
    const auto number = [&line](int value) { line(std::to_string(value)); };
    const auto byte = [&line](auto value) { line(std::string(1, static_cast<char>(value))); };

    line(s.zuz_path);
    number(s.device_code);
    line(s.port);
    line(s.orientation);
    line(s.paper_size);
    number(s.pen_count);
    line(s.pens);
    line(s.form_feed);
    line(s.xon_xoff);
    line(s.parity_name);
    number(s.baud_rate);
    byte(s.parity);
    number(s.data_bits);
    number(s.stop_bits);
    byte(s.config_drive);
    byte(s.port_is_file);
    byte(s.port_is_serial);
    return out;
}

namespace {

// The settings file in the current directory, as a full path.
std::string settings_file_here(const platform::Dos& dos)
{
    std::string path = dos.current_directory();
    if (!path.empty() && path.back() != '\\')
        path += '\\';
    return path + settings_file_name;
}

}  // namespace

platform::DosError load_settings(Session& session)
{
    session.settings_for_unreadable_file.reset();
    session.settings_path = settings_file_here(session.machine.dos);
    platform::OpenResult opened = session.machine.dos.open(session.settings_path, platform::FileMode::read_text);
    platform::DosError error = opened.error;
    if (opened.ok()) {
        // Far more than any settings file holds: a larger one is no file of
        // ours, and is not read through to its end.
        constexpr std::size_t limit_bytes = 64 * 1024;
        std::size_t taken = 0;
        bool too_large = false;
        const InstallSettings read = parse_settings([&file = opened.file, &taken, &too_large] {
            const int byte = file.read_byte();
            if (byte < 0 || ++taken <= limit_bytes)
                return byte;
            too_large = true;
            return -1;
        });
        // A read error is reported by close; what came before it is no
        // whole file and is not used.
        error = opened.file.close();
        if (error == platform::DosError::none && too_large)
            error = platform::DosError::access_denied;
        if (error == platform::DosError::none) {
            session.settings = read;
            return error;
        }
    }
    session.settings = default_settings();
    if (error != platform::DosError::file_not_found && error != platform::DosError::path_not_found)
        session.settings_for_unreadable_file = session.settings;
    return error;
}

bool settings_to_be_saved(const Session& session)
{
    // Compared as the file would hold them: only stored values count.
    return !session.settings_for_unreadable_file
           || format_settings(*session.settings_for_unreadable_file) != format_settings(session.settings);
}

platform::DosError save_settings(Session& session)
{
    // The new file takes the old one's place only when it is closed whole.
    if (session.settings_path.empty())
        session.settings_path = settings_file_here(session.machine.dos);
    platform::OpenResult file = session.machine.dos.open(session.settings_path, platform::FileMode::write_text);
    platform::DosError error = file.error;
    if (file.ok()) {
        file.file.write(format_settings(session.settings));
        error = file.file.close();
    }
    return error;
}

}  // namespace zuz
