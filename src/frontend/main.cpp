// zuz-install: builds the emulated PC around a front end (the terminal, or a
// key script for a headless run), runs the installer on it and ends the run.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/front_end.h"
#include "frontend/key_record.h"
#include "frontend/key_script.h"
#include "frontend/launcher_options.h"
#include "frontend/machine_setup.h"
#include "frontend/run_console.h"
#include "frontend/scripted/scripted_front_end.h"
#include "frontend/scripted/termination_guard.h"
#include "frontend/terminal/terminal_front_end.h"
#include "frontend/transcript.h"
#include "platform/host_file_system.h"
#include "platform/machine.h"
#include "shell/program.h"
#include "state/session.h"

namespace {

using namespace zuz::frontend;

int usage_error(const std::string& message)
{
    std::cerr << "zuz-install: " << message << "\nTry 'zuz-install --help' for more information.\n";
    return exit_usage;
}

int setup_error(const std::string& message)
{
    std::cerr << "zuz-install: " << message << "\n";
    return exit_usage;
}

bool read_all(std::FILE* in, std::string& text)
{
    char buffer[4096];
    std::size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        text.append(buffer, count);
    return !std::ferror(in);
}

// The key script's text, from a file or standard input. stdio, not streams:
// a folder or an unreadable file is a plain read error here.
std::optional<std::string> read_key_script(const std::string& name)
{
    std::string text;
    if (name == "-")
        return read_all(stdin, text) ? std::optional(text) : std::nullopt;
    std::FILE* in = std::fopen(name.c_str(), "rb");
    if (!in)
        return std::nullopt;
    const bool ok = read_all(in, text);
    std::fclose(in);
    return ok ? std::optional(text) : std::nullopt;
}

bool same_file(const std::string& a, const std::string& b)
{
    std::error_code error;
    return a == b || std::filesystem::equivalent(a, b, error);
}

// The transcript and the key record, open from before the installer starts
// until the run has ended.
struct RunLogs {
    std::optional<std::string> screen_log_name;
    std::optional<std::string> record_name;
    std::ofstream screen_log;
    std::ofstream record;
    std::unique_ptr<Transcript> transcript;
    std::unique_ptr<KeyRecord> key_record;

    std::string open()
    {
        if (screen_log_name) {
            screen_log.open(*screen_log_name, std::ios::binary | std::ios::trunc);
            if (!screen_log)
                return "cannot write the screen log " + *screen_log_name;
            transcript = std::make_unique<Transcript>(screen_log);
        }
        if (record_name) {
            record.open(*record_name, std::ios::binary | std::ios::trunc);
            if (!record)
                return "cannot write the key record " + *record_name;
            key_record = std::make_unique<KeyRecord>(record);
        }
        return {};
    }

    // A log that could not be written in full is not a clean run.
    int close(int status)
    {
        const auto close_one = [&status](std::ofstream& out, const std::optional<std::string>& name) {
            if (!name)
                return;
            out.close();
            if (!out) {
                std::cerr << "zuz-install: writing " << *name << " failed\n";
                if (status == exit_finished)
                    status = exit_input_closed;
            }
        };
        close_one(screen_log, screen_log_name);
        close_one(record, record_name);
        return status;
    }
};

std::string check_log_names(const LauncherOptions& options)
{
    const std::pair<const std::optional<std::string>*, const char*> names[] = {
        {&options.keys_file, "--keys"}, {&options.screen_log, "--screen-log"}, {&options.record, "--record"}};
    for (std::size_t i = 0; i < std::size(names); ++i)
        for (std::size_t j = i + 1; j < std::size(names); ++j)
            if (*names[i].first && *names[j].first && **names[i].first != "-" &&
                same_file(**names[i].first, **names[j].first))
                return std::string(names[i].second) + " and " + names[j].second + " name the same file";
    return {};
}

std::string interactive_unavailable_reason()
{
    if (!isatty(STDIN_FILENO))
        return "standard input is not a terminal; for a headless run give a key script with --keys FILE";
    return terminal_unavailable_reason();
}

// A command line that passed every check, with what it names.
struct RunPlan {
    LauncherOptions options;
    std::vector<ScriptStep> steps;
    std::vector<DriveMapping> drives;
    std::optional<int> early_exit;  // set: end with this status, run nothing
};

std::optional<int> read_steps(const LauncherOptions& options, std::vector<ScriptStep>& steps)
{
    if (!options.keys_file) {
        if (const std::string reason = interactive_unavailable_reason(); !reason.empty())
            return setup_error(reason);
        return std::nullopt;
    }
    const std::optional<std::string> text = read_key_script(*options.keys_file);
    if (!text)
        return setup_error("cannot read the key script " + *options.keys_file);
    ParsedKeyScript script = parse_key_script(*text);
    if (script.error)
        return setup_error("key script " + *options.keys_file + ", line " + std::to_string(script.error->line) +
                           ": " + script.error->message);
    steps = std::move(script.steps);
    return std::nullopt;
}

RunPlan plan_run(const std::vector<std::string>& args)
{
    RunPlan plan;
    ParsedOptions parsed = parse_launcher_options(args);
    if (!parsed.error.empty()) {
        plan.early_exit = usage_error(parsed.error);
        return plan;
    }
    plan.options = std::move(parsed.options);
    const LauncherOptions& options = plan.options;
    if (options.help || options.version) {
        std::cout << (options.help ? usage_text() : version_text());
        plan.early_exit = exit_finished;
        return plan;
    }
    if (const std::string error = check_log_names(options); !error.empty()) {
        plan.early_exit = usage_error(error);
        return plan;
    }
    if ((plan.early_exit = read_steps(options, plan.steps)))
        return plan;

    DrivePlan drives = plan_drives(options, [](const char* name) { return std::getenv(name); });
    if (!drives.error.empty()) {
        plan.early_exit = usage_error(drives.error);
    } else if (const std::string error = check_script_drives(plan.steps, drives.drives); !error.empty()) {
        plan.early_exit = setup_error("key script " + *options.keys_file + ", " + error);
    } else if (const std::string error = prepare_drive_folders(drives.drives); !error.empty()) {
        plan.early_exit = setup_error(error);
    }
    plan.drives = std::move(drives.drives);
    return plan;
}

int run(RunPlan& plan)
{
    const LauncherOptions& options = plan.options;
    RunLogs logs;
    const auto end_process = [&logs](int status) {
        std::cout.flush();
        std::exit(logs.close(status));
    };
    RunConsole console(options.keys_file ? RunEnd::script_ran_out : RunEnd::input_closed, end_process);
    zuz::platform::PosixFileSystem host;
    zuz::platform::Machine machine(console, host);
    if (const std::string error =
            assemble_drives(machine.dos, plan.drives, options.start_dir.value_or(std::string(default_start_dir)));
        !error.empty())
        return setup_error(error);

    logs.screen_log_name = options.screen_log;
    logs.record_name = options.record;
    if (const std::string error = logs.open(); !error.empty())
        return logs.close(setup_error(error));
    console.set_transcript(logs.transcript.get());
    console.set_record(logs.key_record.get());
    machine.dos.set_events(logs.transcript.get());

    // A headless run ended by a signal drops what it has not finished
    // writing and keeps the logs written so far.
    std::optional<TerminationGuard> termination;
    if (options.keys_file) {
        termination.emplace([&machine, &logs] {
            machine.dos.discard_unfinished_writes();
            logs.close(exit_input_closed);
        });
        console.set_before_wait([&termination] { termination->check(); });
    }

    std::unique_ptr<FrontEnd> front_end;
    if (options.keys_file) {
        auto scripted = std::make_unique<ScriptedFrontEnd>(std::move(plan.steps));
        scripted->set_disk_handler([&machine, &console](char drive, DiskChange change) {
            machine.dos.set_disk_inserted(drive, change == DiskChange::insert);
            console.disk_changed(drive, change);
        });
        front_end = std::move(scripted);
    } else if (!(front_end = make_terminal_front_end())) {
        return logs.close(setup_error("the terminal cannot be used"));
    }
    console.set_front_end(*front_end);

    zuz::Session session(machine);
    zuz::run_installer(session);
    return logs.close(console.finish(machine.screen, RunEnd::installer_finished));
}

}  // namespace

int main(int argc, char** argv)
{
    RunPlan plan = plan_run(std::vector<std::string>(argv + 1, argv + argc));
    if (plan.early_exit)
        return *plan.early_exit;
    return run(plan);
}
