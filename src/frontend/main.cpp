// zuz-install: builds the emulated PC around a front end (the terminal, plain
// lines, or a key script for a headless run), runs the installer on it and
// ends the run.
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/launcher/demo_machine.h"
#include "frontend/launcher/die_of_signal.h"
#include "frontend/launcher/emulator_conf.h"
#include "frontend/launcher/front_end.h"
#include "frontend/launcher/launcher_files.h"
#include "frontend/launcher/key_script.h"
#include "frontend/launcher/launcher_options.h"
#include "frontend/launcher/machine_setup.h"
#include "frontend/launcher/output.h"
#include "frontend/recordings/run_console.h"
#include "frontend/recordings/run_logs.h"
#include "frontend/scripted/scripted_front_end.h"
#include "frontend/scripted/termination_guard.h"
#include "frontend/terminal/cast_recorder.h"
#include "frontend/terminal/terminal_front_end.h"
#include "frontend/launcher/undo_record.h"
#include "frontend/line/line_front_end.h"
#include "platform/host/host_file_system.h"
#include "platform/machine.h"
#include "platform/record/record_folder.h"
#include "shell/program.h"
#include "state/session.h"

namespace {

using namespace zuz::frontend;

// stdio rather than streams: the standard streams cost every run their
// set-up, and only a run that fails or prints help writes here.
void print_error(const std::string& message)
{
    std::fputs(("zuz-install: " + message + "\n").c_str(), stderr);
}

int usage_error(const std::string& message)
{
    print_error(message + "\nTry 'zuz-install --help' for more information.");
    return exit_usage;
}

int setup_error(const std::string& message)
{
    print_error(message);
    return exit_usage;
}

// The front end of an interactive run, not started yet; `line` is set when
// it is the line front end.
struct Interactive {
    std::unique_ptr<FrontEnd> front_end;
    line::LineFrontEnd* line = nullptr;
};

Interactive line_front_end(std::string& reason)
{
    std::unique_ptr<line::LineFrontEnd> opened = line::open_line_front_end(reason);
    line::LineFrontEnd* line = opened.get();
    return {std::move(opened), line};
}

// The terminal, or plain lines where asked for or where the terminal cannot
// show a full screen; nothing, with the reason, where neither can run.
Interactive open_interactive(const LauncherOptions& options, std::string& reason)
{
    if (options.line)
        return line_front_end(reason);
    if (!isatty(STDIN_FILENO)) {
        reason = "standard input is not a terminal; for a headless run give a key script with --keys FILE";
        return {};
    }
    TerminalRefusal refusal = TerminalRefusal::none;
    std::unique_ptr<FrontEnd> terminal = open_terminal_front_end(reason, refusal);
    if (refusal != TerminalRefusal::no_full_screen)
        return {std::move(terminal), nullptr};
    print_error(reason + ", so the installer asks line by line (as with --line)");
    return line_front_end(reason);
}

// A command line that passed every check, with what it names.
struct RunPlan {
    LauncherOptions options;
    std::vector<ScriptStep> steps;
    std::vector<DriveMapping> drives;
    std::optional<std::string> demo_folder;  // a --demo run's machine, named at exit
    Interactive interactive;                  // an interactive run's, once opened
    std::optional<RecordCommand> record_command;  // set: run it, not the installer
    std::optional<int> early_exit;  // set: end with this status, run nothing
};

void announce_demo(const RunPlan& plan)
{
    if (plan.demo_folder)
        std::fputs(demo_farewell(*plan.demo_folder).c_str(), stderr);
}

std::optional<int> read_steps(const LauncherOptions& options, std::vector<ScriptStep>& steps)
{
    if (!options.keys_file)
        return std::nullopt;
    const std::string label = input_file_label(*options.keys_file);
    const InputFile file = read_input_file(*options.keys_file);
    if (!file.text)
        return setup_error("cannot read the key script " + label + ": " + file.reason);
    ParsedKeyScript script = parse_key_script(*file.text);
    if (script.error)
        return setup_error("key script " + label + ", line " + std::to_string(script.error->line) + ": " +
                           script.error->message);
    steps = std::move(script.steps);
    return std::nullopt;
}

const char* environment_variable(const char* name) { return std::getenv(name); }

// The drives of --emulator-conf under those of --drive. The notes come
// first, so that a file whose every disk was left out tells why.
std::optional<int> read_emulator_drives(LauncherOptions& options)
{
    if (!options.emulator_conf)
        return std::nullopt;
    const std::string name = input_file_label(*options.emulator_conf);
    const InputFile file = read_input_file(*options.emulator_conf);
    if (!file.text)
        return setup_error("cannot read the configuration file " + name + ": " + file.reason);
    zuz::platform::PosixFileSystem host;
    ConfDrives conf = read_emulator_conf(*file.text, *options.emulator_conf, environment_variable,
                                         [&host](const std::string& image_file) {
                                             return zuz::platform::image::disk_volumes(host, image_file);
                                         });
    for (const std::string& note : conf.notes)
        print_error("configuration file " + name + ", " + note);
    if (!conf.error.empty())
        return setup_error("configuration file " + name + ", " + conf.error);
    options.drives = with_overrides(std::move(conf.drives), options.drives);
    return std::nullopt;
}

// Prints what --undo or --history gave, and returns its status.
int print_record_command(const RecordCommandResult& result)
{
    if (!result.setup_error.empty())
        return setup_error(result.setup_error);
    const CommandOutput& output = result.output;
    std::fputs(output.out.c_str(), stdout);
    std::fflush(stdout);
    for (std::size_t start = 0; start < output.err.size();) {
        const std::size_t end = output.err.find('\n', start);
        print_error(output.err.substr(start, end - start));
        start = end == std::string::npos ? end : end + 1;
    }
    return output.status;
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
        std::fputs((options.help ? usage_text() : version_text()).c_str(), stdout);
        plan.early_exit = exit_finished;
        return plan;
    }
    if (const std::string error = check_log_names(options); !error.empty()) {
        plan.early_exit = usage_error(error);
        return plan;
    }
    if (options.undo || options.history) {
        if ((plan.early_exit = read_emulator_drives(plan.options)))
            return plan;
        DrivePlan drives = plan_drives(plan.options, environment_variable);
        if (!drives.error.empty())
            plan.early_exit = usage_error(drives.error);
        plan.record_command = options.history ? RecordCommand::history : RecordCommand::undo;
        plan.drives = std::move(drives.drives);
        return plan;
    }
    // The configuration's notes come out before the terminal is taken over.
    if ((plan.early_exit = read_steps(options, plan.steps)) || (plan.early_exit = read_emulator_drives(plan.options)))
        return plan;

    // What is wrong with the drives is told before what is wrong with the
    // terminal: a demo machine's drives cannot be wrong, and it is made only
    // for a run that can start.
    DrivePlan drives = plan_drives(options, environment_variable);
    std::string terminal_error;
    if (!drives.error.empty()) {
        plan.early_exit = usage_error(drives.error);
    } else if (const std::string error = check_script_drives(plan.steps, drives.drives); !error.empty()) {
        plan.early_exit = setup_error("key script " + input_file_label(*options.keys_file) + ", " + error);
    } else if (options.demo) {
        if (!options.keys_file && !(plan.interactive = open_interactive(options, terminal_error)).front_end) {
            plan.early_exit = setup_error(terminal_error);
            return plan;
        }
        DemoMachine demo = make_demo_machine(environment_variable);
        if (!demo.error.empty())
            plan.early_exit = setup_error(demo.error);
        else
            plan.demo_folder = demo.folder;
        drives.drives = std::move(demo.drives);
    } else if (const std::string error = prepare_drive_folders(drives.drives); !error.empty()) {
        plan.early_exit = setup_error(error);
    }
    plan.drives = std::move(drives.drives);
    return plan;
}

std::string counted(std::ptrdiff_t count, std::string_view thing)
{
    return std::to_string(count) + " " + std::string(thing) + (count == 1 ? "" : "s");
}

// The line for a key script that the installer did not use up, empty when
// it did: its last keys were typed for screens that never came.
std::string unused_steps_warning(const ScriptedFrontEnd* scripted, const LauncherOptions& options)
{
    if (!scripted || scripted->steps_left().empty())
        return {};
    const std::span<const ScriptStep> left = scripted->steps_left();
    const std::ptrdiff_t keys = std::count_if(
        left.begin(), left.end(), [](const ScriptStep& step) { return step.kind == ScriptStep::Kind::key; });
    const std::ptrdiff_t disks = std::ssize(left) - keys;
    const std::string what = keys == 0    ? counted(disks, "diskette step")
                             : disks == 0 ? counted(keys, "key")
                                          : counted(keys, "key") + " and " + counted(disks, "diskette step");
    return "zuz-install: warning: key script " + input_file_label(*options.keys_file) + ", line " +
           std::to_string(left.front().line) + ": the installer ended with " + what + " left in the script\n";
}

// Returns the exit status; `ending_signal` is set when a termination signal
// ended the run, which the process is then to die of.
int run(RunPlan& plan, int& ending_signal)
{
    const LauncherOptions& options = plan.options;
    FdOutput standard_output(STDOUT_FILENO, FdOutput::Ownership::borrowed);
    FdOutput standard_error(STDERR_FILENO, FdOutput::Ownership::borrowed);
    RunLogs logs(options, standard_output);
    // First in, last out: the record below closes its file through it.
    zuz::platform::PosixFileSystem host;
    // Every change on a drive is kept in the undo record before it is made.
    std::optional<zuz::platform::record::RunRecord> record;
    RunConsole console(options.keys_file ? RunEnd::script_ran_out : RunEnd::input_closed);
    zuz::platform::Machine machine(console, host);
    if (const std::string error =
            assemble_drives(machine.dos, plan.drives, options.start_dir.value_or(std::string(default_start_dir)));
        !error.empty())
        return setup_error(error);
    for (const std::string& refused : refused_diskette_images(host, plan.drives))
        print_error(refused);
    if (!options.keys_file && !plan.interactive.front_end) {
        std::string error;
        if (!(plan.interactive = open_interactive(options, error)).front_end)
            return setup_error(error);
        if (const std::string note = diskette_folder_note(options, plan.drives); !note.empty())
            print_error(note);
    }

    if (const std::string error = logs.open(); !error.empty())
        return logs.close(setup_error(error), standard_error);
    console.set_transcript(logs.transcript());
    console.set_record(logs.key_record());
    machine.dos.set_events(logs.transcript());
    if (const auto place = record_place(environment_variable)) {
        record.emplace(host, *place,
                       zuz::platform::record::RunEntry{static_cast<std::int64_t>(std::time(nullptr)),
                                                       drive_places(host, plan.drives)},
                       static_cast<unsigned>(getpid()));
        machine.dos.set_journal(&*record);
    } else {
        print_error("no undo record is kept of this run: neither XDG_STATE_HOME nor HOME is set");
    }

    // A run that ends before the installer does (no more keys, a signal)
    // drops what it has not finished writing and changes nothing more while
    // the installer unwinds; the logs keep what was written so far.
    console.set_on_early_end([&machine] { machine.dos.end_run(); });
    // A run that reads keys itself, a script's or typed lines, holds the
    // termination signals back until it waits.
    line::LineFrontEnd* const line_run = plan.interactive.line;
    std::optional<TerminationGuard> termination;
    if (options.keys_file || line_run) {
        termination.emplace();
        console.set_signal_check([&termination] { return termination->take_signal(); });
    }
    const auto change_disk = [&machine, &console](char drive, DiskChange change) {
        machine.dos.set_disk_inserted(drive, change == DiskChange::insert);
        console.disk_changed(drive, change);
    };

    std::unique_ptr<FrontEnd> front_end;
    ScriptedFrontEnd* script = nullptr;
    if (options.keys_file) {
        auto scripted = std::make_unique<ScriptedFrontEnd>(std::move(plan.steps));
        script = scripted.get();
        scripted->set_disk_handler(change_disk);
        front_end = std::move(scripted);
    } else {
        if (line_run) {
            line_run->set_disk_handler(change_disk);
            line_run->set_step_check(
                [&plan](const ScriptStep& step) { return check_disk_step(step, plan.drives); });
            line_run->set_signal_check([&termination] { return termination->take_signal(); });
        }
        front_end = std::move(plan.interactive.front_end);
    }
    if (Output* cast = logs.cast())
        front_end = std::make_unique<terminal::CastingFrontEnd>(
            std::move(front_end), *cast,
            options.keys_file ? terminal::CastTiming::scripted : terminal::CastTiming::real);
    console.set_front_end(*front_end);

    zuz::Session session(machine);
    zuz::run_installer(session);
    // Nothing reaches the drives any more, so the record is finished: only
    // a run that did not end leaves a record without its end mark.
    machine.dos.end_run();
    if (record)
        record->finish();
    const int status = console.finish(machine.screen, RunEnd::installer_finished);
    ending_signal = console.ending_signal();
    // A run the record could not follow made no change after that.
    if (record && !record->failure().empty())
        print_error(record->failure());
    standard_error << unused_steps_warning(script, options);
    return logs.close(status, standard_error);
}

}  // namespace

int main(int argc, char** argv)
{
    // A log on a pipe that closed fails its writes and ends the run with a
    // message; it does not kill the process.
    std::signal(SIGPIPE, SIG_IGN);
    RunPlan plan = plan_run(std::vector<std::string>(argv + 1, argv + argc));
    if (plan.early_exit)
        return *plan.early_exit;
    if (plan.record_command)
        return print_record_command(
            run_record_command(*plan.record_command, plan.options, plan.drives, environment_variable));
    int ending_signal = 0;
    const int status = run(plan, ending_signal);
    if (ending_signal != 0)
        die_of_signal(ending_signal);
    announce_demo(plan);
    return status;
}
