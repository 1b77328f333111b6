// Reading hostsim's command line and running the subcommand it names.
#include "Cli.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "Completion.h"
#include "ConsoleInput.h"
#include "LineEditor.h"
#include "LiveView.h"
#include "Quoting.h"
#include "SessionCommands.h"
#include "SessionRunner.h"
#include "SessionScript.h"
#include "bakkesmod/plugin/bakkesmodplugin.h"
#include "hostsim/GameEvents.h"
#include "hostsim/Module.h"
#include "hostsim/platform/Interruption.h"
#ifdef HOSTSIM_HAVE_VALIDATE
#include "hostsim/Validate.h"
#endif

#ifndef HOSTSIM_VERSION
#error "the build gives hostsim's version"
#endif

namespace hostsim::cli {

namespace {

constexpr std::string_view HelpText =
    R"(hostsim: a simulated game host for plug-in modules built against its host interface. It
loads a real plug-in module, plays scripted sessions against it in real time, keeps the host's
configuration and console log, traces every host call the plug-in makes and renders the overlay
to PNG.

Usage:
  hostsim run [OPTIONS] SCRIPT...   play session scripts in order ("-" reads standard input)
  hostsim console [OPTIONS]         the same commands typed at a prompt, one per line
@VALIDATE@  hostsim --help | --version       either also after any subcommand

Options:
  --module PATH   the plug-in module file, from the current folder (default:
                  @DEFAULT@)
  --data DIR      the host's data folder (default ./hostsim-data): config.cfg, console.log, snapshots
  --trace FILE    record every host call the plug-in makes, one per line
  --canvas WxH    canvas size in pixels (default 1920x1080)
  --quiet         do not echo the console log to standard output
  --window        show the canvas live in a window, drawn every frame; its keys: G a goal,
                  Up/Down the ball 1 KPH faster/slower (Page Up/Down: 10), Space a game
                  on/off, Escape (or closing the window) ends the session
  --help, --version   with --module, the version also names the module's, from its record

At a terminal the console edits lines, keeps their history in the data folder and completes
commands, the plug-in's names after "console " and PNGs and folders after "snapshot " with Tab;
Ctrl-C at the prompt clears the line, Ctrl-D ends the session (unload and save). At the
console, help lists the session commands and exit (or quit) ends the session as Ctrl-D does;
a line refused at a terminal's prompt is reported and leaves the exit status as it was.

@COMMANDS@
Exit status: 0 when every script ran to its end and every expect held; 1 when an expect failed
(every failure is reported; the run goes on); 2 for a usage error, a script line that cannot be
read, a module that cannot be loaded, a data folder another hostsim holds, or a file that cannot
be written; 3 when the module broke a contract of the host interface and nothing above applies
(every breach is counted and named on standard error at the end; see HostApi.h for the tags it
breaks); 4 when the window of run --window was closed before the scripts' end and nothing
above applies (the run names the line it stopped in); 130, 143 or 129 after a clean close on
SIGINT, SIGTERM or SIGHUP, and 129 too when the window's display goes away (the session closes
as on SIGHUP).
)";

// The session commands as help lists them: the table's synopsis and help, then the rules of
// their arguments.
std::string commandsHelp() {
  std::string text =
      "Session commands, one per line; a # that starts a word outside quotes starts a comment:\n";
  for (const script::CommandEntry &entry : script::sessionCommands()) {
    std::string synopsis = entry.synopsis();
    synopsis.resize(std::max<std::size_t>(synopsis.size() + 1, 24), ' ');
    text += "  " + synopsis + std::string(entry.help) + "\n";
  }
  for (const std::string &rule : script::argumentRules()) {
    text += rule + "\n";
  }
  text += "TEXT is the rest of the line; \"...\" is taken without the quotes, with \\\" and \\\\ "
          "escapes (\"\" is the empty text).\n";
  return text;
}

void replaceMarker(std::string &text, std::string_view marker, const std::string &with) {
  text.replace(text.find(marker), marker.size(), with);
}

void printHelp(std::ostream &out, const Environment &environment) {
  std::string text(HelpText);
#ifdef HOSTSIM_HAVE_VALIDATE
  const std::string validate =
      "  hostsim validate [OPTIONS]        check a plug-in module against the host interface\n";
#else
  const std::string validate;
#endif
  replaceMarker(text, "@VALIDATE@", validate);
  // The build names the default module; hostsim knows it only by its file.
  replaceMarker(text, "@DEFAULT@",
                environment.defaultModule.empty()
                    ? std::string("none in this build")
                    : environment.defaultModule.filename().string() +
                          " beside hostsim, or where the build puts it");
  replaceMarker(text, "@COMMANDS@\n", commandsHelp() + "\n");
  out << text;
}

// hostsim's own version; with a module, also the module's name and version, which come from its
// own export record, the only place a host learns them.
void printVersion(std::ostream &out, const std::optional<std::filesystem::path> &module) {
  out << "hostsim " << HOSTSIM_VERSION << "\n"
      << "plug-in interface version " << BAKKESMOD_PLUGIN_API_VERSION << "\n";
  if (!module) {
    return;
  }
  try {
    const PluginModule loaded(*module);
    out << "module " << loaded.exports().pluginClassName << " " << loaded.exports().versionString
        << "\n";
  } catch (const ModuleError &error) {
    out << "module: " << error.what() << "\n";
  }
}

int usageError(std::ostream &err, const std::string &message) {
  err << "hostsim: " << message << "\n"
      << "Try \"hostsim --help\".\n";
  return Error;
}

struct Invocation {
  RunSettings settings;
  std::vector<std::string> scripts;
  bool help = false;
  bool version = false;
  // Whether --module was given, for --version to name the module.
  bool moduleGiven = false;
};

// The words of run and console as CLI11 reads them; `toInvocation` then judges them.
struct SessionWords {
  std::vector<std::string> operands;
  bool help = false;
  bool version = false;
  bool quiet = false;
  bool window = false;
  CLI::Option *module = nullptr;
  CLI::Option *data = nullptr;
  CLI::Option *trace = nullptr;
  CLI::Option *canvas = nullptr;
};

// The flags, which take no value: "--quiet=yes" is refused, not read as a yes.
constexpr std::array<std::string_view, 4> Flags = {"--help", "--version", "--quiet", "--window"};

void addSessionOptions(CLI::App &command, SessionWords &words) {
  // Unknown options are reported in hostsim's own words, from what CLI11 leaves over.
  command.allow_extras();
  command.set_help_flag();
  command.add_flag("-h,--help", words.help)->disable_flag_override();
  command.add_flag("--version", words.version)->disable_flag_override();
  command.add_flag("--quiet", words.quiet)->disable_flag_override();
  command.add_flag("--window", words.window)->disable_flag_override();
  // A value option given with no value (at the end, or before another option) reads as an empty
  // value, which is refused below with the option's name; given twice, the last one counts.
  auto valued = [&command](const char *name) {
    return command.add_option(name)->expected(0, 1)->multi_option_policy(
        CLI::MultiOptionPolicy::TakeLast);
  };
  words.module = valued("--module");
  words.data = valued("--data");
  words.trace = valued("--trace");
  words.canvas = valued("--canvas");
  command.add_option("SCRIPT", words.operands);
}

// The value of a value option given on the command line, or nothing.
std::optional<std::string> valueOf(const CLI::Option *option) {
  if (option->count() == 0) {
    return std::nullopt;
  }
  return option->results().empty() ? std::string() : option->results().back();
}

// What run or console was given, judged; the error message when it is wrong.
std::optional<std::string> toInvocation(const CLI::App &command, const SessionWords &words,
                                        bool takesScripts, const Environment &environment,
                                        Invocation &invocation) {
  for (const std::string &extra : command.remaining()) {
    if (extra == "--") {
      continue;
    }
    return "unknown option " + quoting::shown(extra.substr(0, extra.find('=')));
  }
  invocation.help = words.help;
  invocation.version = words.version;
  if (!words.operands.empty() && !takesScripts) {
    return "console takes no scripts (\"" + quoting::shown(words.operands.front()) +
           "\"); use hostsim run for scripts";
  }
  invocation.scripts = words.operands;
  invocation.settings.modulePath = environment.defaultModule;
  invocation.settings.dataFolder = "hostsim-data";
  invocation.settings.quiet = words.quiet;
  if (words.window) {
    if (!liveViewAvailable()) {
      return "--window: this build has no window (it was built without SDL2 or cairo)";
    }
    invocation.settings.window = true;
  }
  for (const CLI::Option *option : {words.module, words.data, words.trace, words.canvas}) {
    if (const auto value = valueOf(option); value && value->empty()) {
      return option->get_name() + " needs a value";
    }
  }
  if (const auto module = valueOf(words.module)) {
    // A file path as the user means it, from the current folder: the platform loader would
    // search its library path for a name without a folder in it.
    std::error_code failure;
    invocation.settings.modulePath = std::filesystem::absolute(*module, failure);
    if (failure) {
      invocation.settings.modulePath = *module;
    }
    invocation.moduleGiven = true;
  }
  if (const auto data = valueOf(words.data)) {
    invocation.settings.dataFolder = *data;
  }
  if (const auto trace = valueOf(words.trace)) {
    invocation.settings.traceFile = std::filesystem::path(*trace);
  }
  if (const auto canvas = valueOf(words.canvas)) {
    const auto size = script::parseCanvasSize(*canvas);
    if (!size) {
      return "bad canvas size \"" + quoting::shown(*canvas) +
             "\": expected WIDTHxHEIGHT, each from 0 to " + std::to_string(script::MaxCanvasSide);
    }
    invocation.settings.canvasSize = *size;
  }
  if (invocation.settings.window &&
      (invocation.settings.canvasSize.X < 1 || invocation.settings.canvasSize.Y < 1)) {
    return "--window needs a canvas of at least 1x1 to show (--canvas " +
           std::to_string(invocation.settings.canvasSize.X) + "x" +
           std::to_string(invocation.settings.canvasSize.Y) + " has nothing to show)";
  }
  if (invocation.settings.modulePath.empty() && !invocation.help && !invocation.version) {
    return "no module: hostsim cannot tell where it runs from; give --module PATH";
  }
  return std::nullopt;
}

// What CLI11 refuses by itself is a flag given a value; it is named in hostsim's words.
std::string parseFailure(const CLI::ParseError &error, const std::vector<std::string> &arguments) {
  for (const std::string &word : arguments) {
    const std::string name = word.substr(0, word.find('='));
    if (name.size() < word.size() &&
        std::find(Flags.begin(), Flags.end(), std::string_view(name)) != Flags.end()) {
      return name + " takes no value";
    }
  }
  return error.what();
}

std::string readAll(std::istream &in) {
  std::string text;
  std::array<char, 4096> buffer{};
  while (in.read(buffer.data(), buffer.size()) || in.gcount() > 0) {
    text.append(buffer.data(), static_cast<std::size_t>(in.gcount()));
  }
  return text;
}

// A path a message names is cut only when it is far longer than any a person types.
constexpr std::size_t PathShown = 1024;

struct NamedScript {
  std::string name;
  script::Script script;
};

void reportNames(SessionRunner &runner, std::ostream &out) {
  for (const auto &file : runner.snapshots()) {
    out << "snapshot: " << file.string() << "\n";
  }
}

// The breaches of the run, each description once with its count, at most 20 of them.
void reportBreaches(const SessionRunner &runner, std::ostream &err) {
  const auto &seen = runner.breaches();
  if (seen.empty()) {
    return;
  }
  std::int64_t total = 0;
  for (const auto &entry : seen) {
    total += entry.count;
  }
  err << "hostsim: the module broke the host's contracts " << total
      << (total == 1 ? " time" : " times") << ":\n";
  constexpr std::size_t Shown = 20;
  for (std::size_t i = 0; i < seen.size() && i < Shown; ++i) {
    err << "  " << seen[i].count << " x " << seen[i].description << "\n";
  }
  if (seen.size() > Shown) {
    err << "  and " << seen.size() - Shown << " more kinds of call\n";
  }
}

// Hooks hostsim never runs: not a fault of the module (a game raises events hostsim does not
// simulate), but a hook that never ran is worth a word.
void reportHooksNeverRun(const SessionRunner &runner, std::ostream &err) {
  std::string names;
  for (const auto &event : runner.host().hookedEvents()) {
    if (!raisesEvent(event)) {
      names += (names.empty() ? "" : ", ") + event;
    }
  }
  if (!names.empty()) {
    err << "hostsim: note: the module hooked events hostsim never raises, so their hooks never "
           "ran: "
        << names << "\n";
  }
}

// A start that failed because a close request cut short what it waited for (a FIFO's open)
// ends as the request asks, not as an error.
int startFailed(std::ostream &err) {
  if (const int signal = platform::interruption(); signal != 0) {
    err << "hostsim: interrupted by " << platform::interruptionName(signal)
        << " while starting; nothing was loaded or saved\n"
        << std::flush;
    platform::interruptedCloseComplete();
    return platform::interruptedStatus(signal);
  }
  return Error;
}

int finishRun(SessionRunner &runner, std::ostream &out, std::ostream &err) {
  runner.finish();
  if (runner.failedExpectations() > 0) {
    err << "hostsim: " << runner.failedExpectations() << " of " << runner.expectations()
        << " expectations failed\n";
  }
  reportHooksNeverRun(runner, err);
  reportBreaches(runner, err);
  reportNames(runner, out);
  if (const int signal = platform::interruption(); signal != 0) {
    err << "hostsim: interrupted by " << platform::interruptionName(signal) << "; "
        << runner.savedSummary() << "\n"
        << std::flush;
    platform::interruptedCloseComplete();
    return platform::interruptedStatus(signal);
  }
  if (runner.displayLost()) {
    err << "hostsim: the window's display went away; " << runner.savedSummary() << "\n"
        << std::flush;
    return DisplayLost;
  }
  return runner.status();
}

int runScripts(const Invocation &invocation, std::istream &in, std::ostream &out, std::ostream &err,
               bool readsStandardInput) {
  if (invocation.scripts.empty()) {
    return usageError(err, "run needs at least one SCRIPT (\"-\" reads standard input)");
  }
  // Every script is read before any runs: a mistake on the last line should not cost the
  // seconds the lines before it take to play.
  std::vector<NamedScript> scripts;
  bool unreadable = false;
  for (const auto &file : invocation.scripts) {
    std::string text;
    std::string name = file;
    if (file == "-") {
      name = "<stdin>";
      errno = 0;
      text = readAll(in);
      // A stream's end and a failed read look the same to it; the C stream under standard
      // input tells them apart (standard input a folder: hostsim run - < /tmp).
      if (readsStandardInput && std::ferror(stdin) != 0) {
        err << "hostsim: cannot read the session script from standard input: "
            << std::generic_category().message(errno) << "\n";
        unreadable = true;
        continue;
      }
    } else {
      std::error_code ignored;
      if (std::filesystem::is_directory(file, ignored)) {
        err << "hostsim: the session script " << quoting::shown(file, PathShown)
            << " is a folder, not a file\n";
        unreadable = true;
        continue;
      }
      if (!std::filesystem::exists(file, ignored)) {
        err << "hostsim: cannot read the session script " << quoting::shown(file, PathShown)
            << ": no such file\n";
        unreadable = true;
        continue;
      }
      errno = 0;
      std::ifstream stream(std::filesystem::path(file), std::ios::binary);
      const int openFailure = errno;
      if (stream.is_open()) {
        text = readAll(stream);
      }
      if (!stream.is_open() || stream.bad()) {
        err << "hostsim: cannot read the session script " << quoting::shown(file, PathShown) << ": "
            << (stream.is_open() || openFailure == 0
                    ? std::string("reading it failed")
                    : "not readable (" + std::generic_category().message(openFailure) + ")")
            << "\n";
        unreadable = true;
        continue;
      }
    }
    NamedScript named{std::move(name), script::parseScript(text)};
    for (const auto &problem : named.script.errors) {
      err << named.name << ":" << problem.line << ": " << problem.message << "\n";
      unreadable = true;
    }
    if (!snapshotsAvailable()) {
      for (const auto &line : named.script.lines) {
        if (line.command.kind == script::CommandKind::Snapshot) {
          err << named.name << ":" << line.number << ": " << NoSnapshotsMessage << "\n";
          unreadable = true;
        }
      }
    }
    scripts.push_back(std::move(named));
  }
  if (unreadable) {
    return Error;
  }

  SessionRunner runner(invocation.settings, out, err);
  if (!runner.start()) {
    return startFailed(err);
  }
  for (const auto &named : scripts) {
    for (const auto &line : named.script.lines) {
      const std::string where = named.name + ":" + std::to_string(line.number);
      if (platform::interruption() != 0 || !runner.run(where, line)) {
        return finishRun(runner, out, err);
      }
      if (runner.closed() && !runner.displayLost()) {
        // The person ended the run from the window: what did not run is named, and the
        // status says the scripts did not reach their end.
        err << "hostsim: the window was closed during " << where << " ("
            << quoting::shown(line.source) << "); the scripts stopped there\n";
        const int status = finishRun(runner, out, err);
        return status == Success ? static_cast<int>(WindowClosed) : status;
      }
      if (runner.closed()) {
        return finishRun(runner, out, err);
      }
    }
  }
  return finishRun(runner, out, err);
}

// What `help` at the console says before the session commands.
constexpr std::string_view ConsoleHelp =
    "At the console: help lists the commands below; exit or quit (or Ctrl-D) ends the session,\n"
    "unloading the module, which saves. A line refused at a terminal's prompt is reported and\n"
    "leaves the exit status as it was.\n";

// How often a console waiting for a line looks for a close request.
constexpr std::chrono::milliseconds CloseRequestPoll{50};

// Where the console's lines come from: a line editor at a terminal, else the stream's lines.
std::unique_ptr<ConsoleInput> openInput(const SessionRunner &runner, std::istream &in,
                                        std::ostream &err, const Environment &environment) {
  if (environment.inputIsStandardInput && environment.interactive) {
    const Host &host = runner.host();
    const std::filesystem::path data = runner.settings().dataFolder;
    if (auto editor = lineEditor({"hostsim> ", data / "console_history",
                                  [&host, data](std::string_view typed) {
                                    return completeConsoleLine(typed, host.consoleNames(),
                                                               host.registeredNames().variables,
                                                               data);
                                  },
                                  [&err](const std::string &message) {
                                    err << "hostsim: " << message << "\n" << std::flush;
                                  }})) {
      return editor;
    }
  }
  return streamConsoleInput(in);
}

int runConsole(const Invocation &invocation, std::istream &in, std::ostream &out, std::ostream &err,
               const Environment &environment) {
  SessionRunner runner(invocation.settings, out, err);
  if (!runner.start()) {
    return startFailed(err);
  }
  const bool interactive = environment.interactive;
  if (interactive) {
    out << "hostsim console: session commands, one per line (hostsim --help lists them); "
           "end with an end of file (Ctrl-D).\n";
  }
  const std::unique_ptr<ConsoleInput> input = openInput(runner, in, err, environment);
  runner.beforeOutput([&input] { input->beforeOutput(); });
  runner.setLive(true);
  // The prompt waits no longer than the host's next timed step (with a window, its next frame
  // or look at the keys): a person who types nothing still has them run when due. Nor does it
  // wait long without looking for a close request, which a wait does not notice by itself.
  const auto nextDeadline = [&runner] {
    const auto now = std::chrono::steady_clock::now();
    ConsoleInput::Deadline deadline = now + CloseRequestPoll;
    if (const auto due = runner.nextDue()) {
      deadline = std::min(
          deadline, now + std::chrono::nanoseconds(std::max<Nanoseconds>(*due - runner.now(), 0)));
    }
    return deadline;
  };
  input->whileWaiting([&runner, &nextDeadline]() -> std::optional<ConsoleInput::Deadline> {
    if (platform::interruption() == 0) {
      runner.runDue();
    }
    if (platform::interruption() != 0 || runner.closed()) {
      return std::nullopt;
    }
    return nextDeadline();
  });
  int worst = Success;
  std::size_t number = 0;
  std::string text;
  bool prompted = false;
  while (!runner.closed()) {
    if (interactive && !input->showsPrompt() && !prompted) {
      out << "hostsim> " << std::flush;
      prompted = true;
    }
    const ConsoleInput::Deadline deadline = nextDeadline();
    if (platform::interruption() != 0) {
      break;
    }
    const ConsoleInput::Wait outcome = input->waitForLine(deadline, text);
    if (platform::interruption() != 0) {
      break;
    }
    // What came due while the prompt waited runs before the line that ends the wait.
    const std::size_t logged = runner.loggedLines();
    runner.runDue();
    if (runner.loggedLines() != logged) {
      // The steps' lines went out after the prompt; a fresh one goes under them.
      prompted = false;
    }
    if (outcome == ConsoleInput::Wait::End) {
      break;
    }
    if (outcome == ConsoleInput::Wait::Deadline || runner.closed()) {
      continue;
    }
    prompted = false;
    ++number;
    const ConsoleRequest request = consoleRequest(text);
    if (request == ConsoleRequest::Exit) {
      break;
    }
    if (request == ConsoleRequest::Help) {
      out << ConsoleHelp << commandsHelp() << std::flush;
      continue;
    }
    const std::string where = "<console>:" + std::to_string(number);
    script::ParsedLine parsed = script::parseLine(text);
    if (!parsed.error.empty()) {
      input->beforeOutput();
      err << where << ": " << parsed.error << "\n";
      // A person at the prompt retypes a line the console refused; lines fed by a program
      // count, as a script's do.
      if (!interactive) {
        worst = Error;
      }
      continue;
    }
    if (!parsed.command) {
      continue;
    }
    // At a prompt a mistake is reported and the session goes on.
    const int before = runner.status();
    if (!runner.run(where, {number, std::move(parsed.source), std::move(*parsed.command)}) &&
        interactive) {
      runner.restoreStatus(before);
    }
  }
  if (interactive && (!runner.closed() || !input->showsPrompt())) {
    // The prompt's line ends before the host says goodbye below it (a line editor's prompt
    // steps aside by itself).
    out << "\n";
  }
  const int status = finishRun(runner, out, err);
  runner.beforeOutput({});
  // A line that could not be read outweighs a broken contract, as in a script.
  return status == ContractBroken && worst == Error ? Error : std::max(status, worst);
}

} // namespace

int runCommandLine(const std::vector<std::string> &arguments, std::istream &in, std::ostream &out,
                   std::ostream &err, const Environment &environment) {
  CLI::App app("hostsim");
  // A word starting with "/" is a path, on Windows too; the subcommands take this from here.
  app.allow_windows_style_options(false);
  app.set_help_flag();
  bool help = false;
  bool version = false;
  app.add_flag("-h,--help", help)->disable_flag_override();
  app.add_flag("--version", version)->disable_flag_override();
  // What is no option and no subcommand here is reported below, in hostsim's words.
  app.allow_extras();
  app.require_subcommand(0, 1);
  CLI::App *const helpCommand = app.add_subcommand("help");
  helpCommand->set_help_flag();
  helpCommand->allow_extras();
  SessionWords runWords;
  CLI::App *const run = app.add_subcommand("run");
  addSessionOptions(*run, runWords);
  SessionWords consoleWords;
  CLI::App *const console = app.add_subcommand("console");
  addSessionOptions(*console, consoleWords);
#ifdef HOSTSIM_HAVE_VALIDATE
  // The validator reads its own words, --help and --version among them.
  CLI::App *const validate = app.add_subcommand("validate");
  validate->set_help_flag();
  validate->prefix_command();
#endif
  try {
    // CLI11 takes the words last first.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    app.parse(reversed);
  } catch (const CLI::ParseError &error) {
    return usageError(err, parseFailure(error, arguments));
  }

  for (const std::string &extra : app.remaining()) {
    const std::string name = extra.substr(0, extra.find('='));
    if (name.rfind('-', 0) == 0 && name != "-") {
      if (run->get_option_no_throw(name) != nullptr) {
        std::string message = "the option " + name;
        message += " goes after the subcommand: hostsim run|console ";
        message += name;
        message += " ...";
        return usageError(err, message);
      }
      return usageError(err, "unknown option " + quoting::shown(name));
    }
    if (help || version) {
      return usageError(err, std::string(help ? "--help" : "--version") +
                                 " takes nothing after it (\"" + quoting::shown(extra) + "\")");
    }
    return usageError(err, "unknown subcommand \"" + quoting::shown(extra) + "\"");
  }
  if (help || helpCommand->parsed()) {
    printHelp(out, environment);
    return Success;
  }
  if (version) {
    printVersion(out, std::nullopt);
    return Success;
  }
#ifdef HOSTSIM_HAVE_VALIDATE
  if (validate->parsed()) {
    // The same default module as run and console, found beside this executable; a --module
    // the user gives comes later and wins.
    std::vector<std::string> words;
    if (!environment.defaultModule.empty()) {
      words = {"--module", environment.defaultModule.string()};
    }
    if (!environment.defaultBaseline.empty()) {
      words.insert(words.end(), {"--baseline", environment.defaultBaseline.string()});
    }
    const std::vector<std::string> given = validate->remaining();
    words.insert(words.end(), given.begin(), given.end());
    return hostsim::validate::run(words, out, err);
  }
  constexpr const char *Subcommands = "hostsim run SCRIPT..., hostsim console, hostsim validate";
#else
  constexpr const char *Subcommands = "hostsim run SCRIPT..., hostsim console";
#endif
  const bool running = run->parsed();
  if (!running && !console->parsed()) {
    return usageError(err, std::string("no subcommand: ") + Subcommands);
  }
  Invocation invocation;
  if (const auto problem =
          toInvocation(running ? *run : *console, running ? runWords : consoleWords, running,
                       environment, invocation)) {
    return usageError(err, *problem);
  }
  if (invocation.help) {
    printHelp(out, environment);
    return Success;
  }
  if (invocation.version) {
    printVersion(out, invocation.moduleGiven ? std::optional(invocation.settings.modulePath)
                                             : std::nullopt);
    return Success;
  }
  if (environment.closeOnSignals) {
    platform::watchForInterruptions();
  }
  if (running) {
    return runScripts(invocation, in, out, err, environment.inputIsStandardInput);
  }
  return runConsole(invocation, in, out, err, environment);
}

} // namespace hostsim::cli
