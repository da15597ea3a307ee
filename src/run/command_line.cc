#include "run/command_line.h"

#include "maintenance/sort_recovery.h"
#include "platform/paths.h"
#include "reports/form_file_summary.h"
#include "run/run_context.h"

namespace tessera {
namespace {

constexpr std::string_view kClearScreen = "\033[H\033[2J";

constexpr std::string_view kBanner =
    "\n\n"
    "                     TESSERA version 3.2\n"
    "           For organizing your Fractint formula files\n"
    "             Portable C++ edition for Linux and Windows\n"
    "\n";

constexpr std::string_view kUsage =
    "Command line syntax: TESSERA [path\\input_filenames...] [/switch..]\n"
    "\n"
    "Any number of command arguments are permitted; DOS filename wildcards\n"
    "may also be used.\n"
    "      EXAMPLE: TESSERA  *.frm  c:\\temp\\a*.frm  /h+  /s\n"
    "\n"
    "See tessera.doc for more information.\n"
    "\n"
    "Switches:\n"
    "     /h+  List current run's added formulas in tessera.log\n"
    "     /h-  List current run's skipped formulas in tessera.log\n"
    "     /h   List all of the current run's formulas in tessera.log\n"
    "     /s   Summarize _*.frm files in tessera.sum\n"
    "     /r   Reconstruct .frm file from entries in _*.frm files\n"
    "     /a   Alphabatize all tessera formula files (not just changed ones)\n"
    "\n";

constexpr std::string_view kDebugWord = "dquip";

constexpr std::string_view kVersion = "tessera 3.2\n";

// The requests for help and for the version that users of other programs
// type by habit. They count only as the whole command line: one argument,
// exactly as written here. They are answered before anything else, so the
// screen stays as it is and no file is looked at; every other command line
// (a "/?" included) follows the switch rules below. Both answers go to
// standard output, where a pager or a file reads them; the run without
// arguments keeps the usage text on standard error with the banner.
void answer_help_request(RunContext& ctx) {
  if (ctx.args.size() != 2) return;
  const std::string_view arg = ctx.args[1];
  if (arg == "--version") {
    ctx.diag.out(kVersion);
    ctx.diag.end(0);
  }
  if (arg == "--help" || arg == "-h" || arg == "-?") {
    ctx.diag.out(kBanner);
    ctx.diag.out(kUsage);
    ctx.diag.end(0);
  }
}

// Scans one switch into the settings; false when it is rejected.
bool scan_switch(RunContext& ctx, std::string& arg) {
  Diagnostics& diag = ctx.diag;
  Settings& s = ctx.settings;
  char letter = arg.size() > 1 ? fold_lower(arg[1]) : '\0';
  switch (letter) {
    case 'a':
    case 's':
    case 'r':
      if (arg.size() != 2) break;
      if (letter == 'a') {
        s.alphabetize_all = true;
      } else if (letter == 'r') {
        s.reconstruct_requested = true;
      } else {
        s.summary_requested = true;
        count_form_file_entries(ctx.platform, diag, ctx.form_files);
      }
      return true;
    case 'h': {
      if (s.log_mode != LogMode::none) {
        diag.err("Invalid command line: more than 1 use of /h switch\n");
        return false;
      }
      std::string_view rest = std::string_view(arg).substr(2);
      if (rest.empty())
        s.log_mode = LogMode::all;
      else if (rest == "+")
        s.log_mode = LogMode::added;
      else if (rest == "-")
        s.log_mode = LogMode::skipped;
      else
        break;
      return true;
    }
    case 'd':
      for (std::size_t i = 1; i < arg.size(); ++i) arg[i] = fold_lower(arg[i]);
      diag.debug_mode = std::string_view(arg).substr(1) == kDebugWord;
      if (diag.debug_mode) return true;
      break;
    default: break;
  }
  diag.err("Invalid switch : %s\n", arg);
  return false;
}

// One writer per collection: the run holds the directory from here to its
// end. A sort that a killed run left half done is put right first, before
// anything reads the form files (a summary, a reconstruction) or files into
// them, whatever the command line turns out to ask.
void take_the_collection(RunContext& ctx) {
  Diagnostics& diag = ctx.diag;
  switch (ctx.platform.lock_directory(ctx.lock)) {
    case LockResult::held: break;
    case LockResult::busy:
      diag.report_failure(
          "\nAnother TESSERA run is using this directory. Try again when it has ended.\n", false);
    case LockResult::failed: diag.report_failure("\nCould not lock the current directory", true);
  }
  ctx.pending.load();
  recover_interrupted_sort(ctx.platform, diag, ctx.pending);
}

}  // namespace

bool is_switch(std::string_view argument) {
  return argument.starts_with('/') && argument.find('/', 1) == std::string_view::npos;
}

void parse_command_line(RunContext& ctx) {
  Diagnostics& diag = ctx.diag;
  answer_help_request(ctx);
  // The screen is cleared only on a terminal; redirected output stays clean.
  // Where the platform clears it through the command interpreter (Windows:
  // "cls"), that call's failures are the system-call reports.
  if (ctx.console.err_is_terminal()) {
    int result = ctx.platform.clear_screen();
    if (result == Platform::kClearWithEscape)
      diag.err(kClearScreen);
    else if (result != 0)
      diag.system_call_failure(result != -1);
  }
  diag.err(kBanner);
  // An unusable standard error shows here, before any file is touched.
  diag.flush(ConsoleStream::err);
  if (ctx.args.size() <= 1) {
    diag.err(kUsage);
    diag.end(0);
  }
  take_the_collection(ctx);
  ctx.start_time = ctx.platform.now_seconds();

  bool rejected = false;
  for (std::size_t i = 1; i < ctx.args.size(); ++i)
    if (is_switch(ctx.args[i]) && !scan_switch(ctx, ctx.args[i])) rejected = true;

  if (ctx.settings.reconstruct_requested) {
    const Settings& s = ctx.settings;
    if (s.log_mode != LogMode::none || s.summary_requested || s.alphabetize_all) {
      diag.err("Cannot use /r with any other switch\n");
      rejected = true;
    }
    std::size_t arguments = ctx.args.size() - 1;
    std::size_t file_names = 0;
    for (std::size_t i = 1; i < ctx.args.size(); ++i)
      if (!is_switch(ctx.args[i])) ++file_names;
    if (arguments != (diag.debug_mode ? 3u : 2u) || file_names != 1) {
      diag.err(
          "Invalid use of /r switch. To reconstruct a formula or parameter file, enter:\n"
          "   TESSERA [filename] [/r]\n\n"
          "/r requires one, and only one, formula or parameter file name.\n");
      rejected = true;
    }
  }
  if (rejected) {
    if (diag.debug_mode) diag.err("Normal termination - bad command line arguments\n");
    diag.end(0);
  }
}

}  // namespace tessera
