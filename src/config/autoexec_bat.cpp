/*
 * Puts one SET RIZAVOD line at the top of AUTOEXEC.BAT and drops the older ones. update_autoexec
 * hands change_startup_file both outcomes: a rewrite for a file that exists and a ready text for
 * one that does not. Running the rewrite on its own result changes nothing.
 */
#include "config/autoexec_bat.h"

#include "config/startup_file.h"
#include "config/writers.h"
#include "state/session.h"

namespace zuz {

std::string rizavod_line(std::string_view zuz_path) { return "SET RIZAVOD=" + std::string(zuz_path); }

bool sets_rizavod(std::string_view line)
{
    std::size_t position = skip_blanks(line, 0);
    if (position < line.size() && line[position] == '@')
        position = skip_blanks(line, position + 1);
    if (!word_at(line, position, "SET"))
        return false;
    const std::size_t after_set = position + 3;
    position = skip_blanks(line, after_set);
    // Without a blank after SET, position still equals after_set and the line does not count.
    if (position == after_set || !word_at(line, position, "RIZAVOD"))
        return false;
    position = skip_blanks(line, position + 7);
    return position < line.size() && line[position] == '=';
}

Lines autoexec_with_rizavod(const Lines& lines, std::string_view zuz_path)
{
    Lines result = lines.filtered([](std::string_view line) { return !sets_rizavod(line); });
    // The empty range at begin makes this an insertion before the first line.
    result.replace(result.begin(), result.begin(), rizavod_line(zuz_path) + std::string(dos_line_end));
    return result;
}

void update_autoexec(Session& session)
{
    // The lambda refers to this copy, which lives long enough because change_startup_file calls it
    // before returning.
    const std::string zuz_path(session.settings.zuz_path);
    // A file made afresh holds the one line, without a line end.
    change_startup_file(session, {.name = "autoexec.bat",
                                  .shown_name = "AUTOEXEC.BAT",
                                  .changed =
                                      [&zuz_path](const Lines& old_lines) {
                                          return autoexec_with_rizavod(old_lines, zuz_path);
                                      },
                                  .new_file = rizavod_line(zuz_path)});
}

}  // namespace zuz
