// The files a run writes besides its drives: the transcript (--screen-log),
// the key record (--record) and the cast (--cast). Each is a named file or, for "-", standard
// output, which a headless run leaves free. They are opened only for a run
// that starts and closed when it ends. A log that cannot be opened stops
// the launch with status 2; a log that lost some of its output (a full
// disk, a closed pipe) does not stop the run, which goes on to its end, and
// then the log is named in one line and a run that would have ended with
// status 0 ends with status 1.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "frontend/recordings/key_record.h"
#include "frontend/launcher/launcher_options.h"
#include "frontend/launcher/output.h"
#include "frontend/recordings/transcript.h"

namespace zuz::frontend {

// What is wrong with the log names of a command line, empty when nothing:
// two options naming one file, standard output named twice or in an
// interactive run (where it is the terminal).
std::string check_log_names(const LauncherOptions& options);

class LogFile {
public:
    // `what`: "screen log", "key record".
    LogFile(std::string what, std::string name) : m_what(std::move(what)), m_name(std::move(name)) {}

    // Why the file cannot be written; empty when it is open.
    std::string open(Output& standard_output);
    Output& out() { return *m_out; }
    // "the screen log t.log", "the key record (standard output)".
    std::string label() const;
    // Flushes and closes; false when some output was lost.
    bool close();

private:
    std::string m_what;
    std::string m_name;
    std::optional<FdOutput> m_file;
    Output* m_out = nullptr;
};

class RunLogs {
public:
    RunLogs(const LauncherOptions& options, Output& standard_output);

    // Opens every log; the message for the first that cannot be written,
    // empty when all are open.
    std::string open();
    Transcript* transcript() { return m_transcript.get(); }
    KeyRecord* key_record() { return m_key_record.get(); }
    // Where the cast goes; nullptr without --cast.
    Output* cast() { return m_cast ? &m_cast->out() : nullptr; }

    // Closes the logs that were opened, telling `errors` of each that lost
    // output. Returns the run's exit status.
    int close(int status, Output& errors);

private:
    Output& m_standard_output;
    std::optional<LogFile> m_screen_log;
    std::optional<LogFile> m_record;
    std::optional<LogFile> m_cast;
    std::unique_ptr<Transcript> m_transcript;
    std::unique_ptr<KeyRecord> m_key_record;
};

}  // namespace zuz::frontend
