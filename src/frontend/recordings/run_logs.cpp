/*
 * Checks the log names of a command line, then opens the logs, hands out their writers and closes
 * them with a verdict on the exit status. RunLogs makes a LogFile for each option given; open()
 * connects each to a file or to the shared standard output and then builds the transcript and key
 * record on top. A writer holds a reference to its log's output, so it may be used only between a
 * successful open() and close().
 */
#include "frontend/recordings/run_logs.h"

#include <unistd.h>

#include <array>
#include <utility>

#include "frontend/launcher/host_paths.h"
#include "frontend/launcher/launcher_files.h"
#include "frontend/recordings/run_console.h"
#include "platform/ascii.h"

namespace zuz::frontend {

namespace {

constexpr std::string_view standard_output_name = "-";

bool same_file_name(const std::string& a, const std::string& b) { return a == b || same_file(a, b); }

}  // namespace

std::string check_log_names(const LauncherOptions& options)
{
    // --keys - reads standard input; the logs may write standard output.
    const std::array<std::pair<const std::optional<std::string>*, std::string_view>, 4> names = {{
        {&options.keys_file, "--keys"},
        {&options.screen_log, "--screen-log"},
        {&options.record, "--record"},
        {&options.cast, "--cast"},
    }};
    // Starts at 1 because "-" for --keys is input, not output. An option that was not given
    // compares unequal to "-" and passes.
    for (std::size_t i = 1; i < names.size(); ++i)
        if (*names[i].first == standard_output_name && !options.keys_file)
            return std::string(names[i].second) +
                   " -: standard output is the terminal of an interactive run; name a file";
    for (std::size_t i = 0; i < names.size(); ++i) {
        for (std::size_t j = i + 1; j < names.size(); ++j) {
            const std::optional<std::string>& a = *names[i].first;
            const std::optional<std::string>& b = *names[j].first;
            if (!a || !b)
                continue;
            if (*a == standard_output_name || *b == standard_output_name) {
                // Index 0 is --keys, so "--keys - --record -" is accepted: one reads, the other
                // writes. "--screen-log - --cast -" is refused, since two logs would mix in one
                // stream.
                if (i > 0 && *a == *b)
                    return std::string(names[i].second) + " and " + std::string(names[j].second) +
                           " both name standard output";
                // "-" is not a path, so it never reaches the file comparison below.
                continue;
            }
            if (same_file_name(*a, *b))
                return std::string(names[i].second) + " and " + std::string(names[j].second) +
                       " name the same file";
        }
    }
    return {};
}

std::string LogFile::open(Output& standard_output)
{
    if (m_name == standard_output_name) {
        m_out = &standard_output;
        return {};
    }
    OutputFile file = open_output_file(m_name);
    if (file.fd < 0)
        return file.reason;
    m_file.emplace(file.fd, FdOutput::Ownership::owned);
    // m_out points into this object's own m_file, so a LogFile must stay where it is once it is
    // open.
    m_out = &*m_file;
    return {};
}

std::string LogFile::label() const
{
    return "the " + m_what + " " + (m_name == standard_output_name ? "(standard output)" : platform::escaped_text(m_name));
}

bool LogFile::close()
{
    if (!m_out)
        return true;  // never opened: nothing was lost
    // A named file is closed, but standard output belongs to the caller and is only flushed; a
    // failure of either counts as lost output.
    const bool written = m_file ? m_file->close() : !m_out->flush().failed();
    // With the pointer cleared, a second close() returns true and does nothing.
    m_out = nullptr;
    return written;
}

RunLogs::RunLogs(const LauncherOptions& options, Output& standard_output)
    : m_standard_output(standard_output)
{
    if (options.screen_log)
        m_screen_log.emplace("screen log", *options.screen_log);
    if (options.record)
        m_record.emplace("key record", *options.record);
    if (options.cast)
        m_cast.emplace("cast", *options.cast);
}

std::string RunLogs::open()
{
    // Stops at the first failure; logs opened before it stay open until close(), which skips those
    // never opened.
    for (std::optional<LogFile>* log : {&m_screen_log, &m_record, &m_cast})
        if (*log)
            if (const std::string reason = (*log)->open(m_standard_output); !reason.empty())
                return "cannot write " + (*log)->label() + ": " + reason;
    // The writers are built only after every log is open, because out() dereferences a pointer
    // that open() sets.
    if (m_screen_log)
        m_transcript = std::make_unique<Transcript>(m_screen_log->out());
    if (m_record)
        m_key_record = std::make_unique<KeyRecord>(m_record->out());
    return {};
}

int RunLogs::close(int status, Output& errors)
{
    // Goes on after a failure, so every log is closed and each loss is reported.
    for (std::optional<LogFile>* log : {&m_screen_log, &m_record, &m_cast}) {
        if (*log && !(*log)->close()) {
            errors << "zuz-install: writing " << (*log)->label() << " failed\n";
            // Only a status of 0 is turned into 1; a script that ran out keeps its 3 even if a log
            // also failed.
            if (status == exit_finished)
                status = exit_input_closed;
        }
    }
    return status;
}

}  // namespace zuz::frontend
