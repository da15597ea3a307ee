/*
 * Leads from the program's words to one command and turns its outcome into an exit code.
 * gallery_main answers help and version itself, or finds the command in kSubcommands and hands the
 * remaining words to run_command. That function serves --help, runs the command, and reports the
 * UsageError or OutputError that ends it early; exceptions of other types pass through.
 */
#include "gallery/dispatch.h"

#include "gallery/check_command.h"
#include "gallery/command.h"
#include "gallery/language_engine.h"
#include "gallery/render_command.h"
#include "gallery/same_command.h"
#include "gallery/site_command.h"

#ifndef TESSERA_VERSION
#error "TESSERA_VERSION is the project's version, given by the build"
#endif

namespace tessera::gallery {
namespace {

// Gives render_command the signature of CommandRun. The engine is made anew for each run, and with
// it the files it has read.
int render(Platform& platform, const std::vector<std::string>& args) {
  LanguageEngine engine(platform);
  return render_command(args, platform, engine);
}

struct Subcommand {
  const CommandDescription* command;
  CommandRun run;
};

// The order here is the order of the usage text. A command added here is listed, dispatched and
// served by "help NAME" with no other change in this file.
const Subcommand kSubcommands[] = {
    {&kCheckCommand, check_command},
    {&kRenderCommand, render},
    {&kSiteCommand, site_command},
    {&kSameCommand, same_command},
};

std::string usage_text() {
  std::string s = "usage: tessera-gallery COMMAND [ARGUMENTS]\n\ncommands:\n";
  for (const Subcommand& c : kSubcommands) {
    s.append("  tessera-gallery ").append(c.command->name).append(" ").append(c.command->synopsis);
    s.append("\n      ").append(c.command->about).append("\n");
  }
  s += "  tessera-gallery COMMAND --help\n      list the options of a command\n"
       "  tessera-gallery --version\n      print the version\n";
  return s;
}

void write_all(Platform& platform, ConsoleStream stream, const std::string& s) {
  platform.console_write(stream, s.data(), s.size());
}

}  // namespace

int run_command(Platform& platform, const CommandDescription& command, CommandRun run,
                const std::vector<std::string>& args) {
  try {
    // The split serves only to find --help and to refuse bad words before the command starts. Its
    // result is dropped, and the command gets the words unsplit.
    if (split_command_words(command, args).help) {
      write_all(platform, ConsoleStream::out, command_help(command));
      return kExitOk;
    }
    return run(platform, args);
  } catch (const UsageError& e) {
    // The message already begins with the command's name, so the line reads "tessera-gallery:
    // tool: unknown option '-v'", with that command's help under it.
    write_all(platform, ConsoleStream::err,
              std::string(kProgram) + ": " + e.what() + "\n" + command_help(command));
    return kExitUsage;
  } catch (const OutputError& e) {
    // The exception's text is used as the name of what could not be written. The reason is read
    // only here, after unwinding, so nothing between the failed write and this point may change
    // the platform's last error.
    write_all(platform, ConsoleStream::err,
              std::string(kProgram) + ": cannot write to " + e.what() + ": " +
                  platform.error_text(platform.last_error()) + "\n");
    return kExitFailed;
  }
}

int gallery_main(Platform& platform, const std::vector<std::string>& args) {
  if (args.empty()) {
    write_all(platform, ConsoleStream::err, usage_text());
    return kExitUsage;
  }
  const std::string& command = args[0];
  if (command == "--help" || command == "-h" || command == "help") {
    // "help render" runs as "render --help". With an unknown name or more words it falls through
    // to the general usage text and exit code 0.
    if (command == "help" && args.size() == 2) {
      for (const Subcommand& c : kSubcommands)
        if (c.command->name == args[1]) return run_command(platform, *c.command, c.run, {"--help"});
    }
    write_all(platform, ConsoleStream::out, usage_text());
    return kExitOk;
  }
  // Only when it stands alone: "--version x" goes on to be reported as an unknown command.
  if (command == "--version" && args.size() == 1) {
    write_all(platform, ConsoleStream::out, std::string(kProgram) + " " + TESSERA_VERSION + "\n");
    return kExitOk;
  }
  // The check for empty args above makes begin() + 1 valid.
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  for (const Subcommand& c : kSubcommands)
    if (c.command->name == command) return run_command(platform, *c.command, c.run, rest);
  write_all(platform, ConsoleStream::err,
            std::string(kProgram) + ": unknown command '" + command + "'\n" + usage_text());
  return kExitUsage;
}

}  // namespace tessera::gallery
