// tessera-gallery: checks (and, through its other subcommands, draws) the
// formulas of a collection as Fractint's successor reads them. Each
// subcommand lives in its own *_command.{h,cc}; this file only dispatches.
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "gallery/check_command.h"
#include "gallery/command.h"
#include "gallery/host.h"
#include "gallery/language_engine.h"
#include "gallery/render_command.h"
#include "gallery/same_command.h"
#include "gallery/site_command.h"

namespace {

using tessera::Platform;

struct Subcommand {
  std::string_view name;
  int (*run)(Platform&, const std::vector<std::string>&);
  std::string_view usage;  // one line: what comes after the command's name
  std::string_view about;
};

int render(Platform& platform, const std::vector<std::string>& args) {
  tessera::gallery::LanguageEngine engine(platform);
  return tessera::gallery::render_command(args, platform, engine);
}

constexpr Subcommand kSubcommands[] = {
    {"check", tessera::gallery::check_command, "check [--format text|json] FILE|DIRECTORY...",
     "report which formulas of .frm and .par files parse, and what is wrong with the rest"},
    {"render", render, "render FILE NAME [--out F.png] [options]",
     "draw one formula, or one parameter set of type=formula, as an indexed PNG"},
    {"site", tessera::gallery::site_command,
     "site --out SITE [--thumb WxH] [--clean] [--jobs N] [--no-wait] [--pars DIR] "
     "[--view-budget S] [--large] FILE|DIRECTORY...",
     "build a static site of the formulas: a searchable page of thumbnails and a page per entry"},
    {"same", tessera::gallery::same_command,
     "same [--thumb WxH] [--jobs N] [--pars DIR] FILE|DIRECTORY...",
     "list the groups of entries that draw the same picture although their texts differ"},
};

std::string usage_text() {
  std::string s = "usage: tessera-gallery COMMAND [ARGUMENTS]\n\ncommands:\n";
  for (const Subcommand& c : kSubcommands) {
    s += "  tessera-gallery ";
    s += c.usage;
    s += "\n      ";
    s += c.about;
    s += "\n";
  }
  return s;
}

void write_all(Platform& platform, tessera::ConsoleStream stream, const std::string& s) {
  platform.console_write(stream, s.data(), s.size());
}

int gallery_main(Platform& platform, const std::vector<std::string>& args) {
  using namespace tessera::gallery;
  using tessera::ConsoleStream;
  if (args.empty()) {
    write_all(platform, ConsoleStream::err, usage_text());
    return kExitUsage;
  }
  const std::string& command = args[0];
  if (command == "--help" || command == "-h" || command == "help") {
    write_all(platform, ConsoleStream::out, usage_text());
    return kExitOk;
  }
  std::vector<std::string> rest(args.begin() + 1, args.end());
  for (const Subcommand& c : kSubcommands) {
    if (c.name != command) continue;
    if (!rest.empty() && (rest[0] == "--help" || rest[0] == "-h")) {
      write_all(platform, ConsoleStream::out,
                "usage: tessera-gallery " + std::string(c.usage) + "\n");
      return kExitOk;
    }
    try {
      return c.run(platform, rest);
    } catch (const UsageError& e) {
      write_all(platform, ConsoleStream::err,
                std::string(kProgram) + ": " + e.what() + "\nusage: tessera-gallery " +
                    std::string(c.usage) + "\n");
      return kExitUsage;
    } catch (const OutputError& e) {
      write_all(platform, ConsoleStream::err,
                std::string(kProgram) + ": cannot write to " + e.what() + ": " +
                    platform.error_text(platform.last_error()) + "\n");
      return kExitFailed;
    }
  }
  write_all(platform, ConsoleStream::err,
            std::string(kProgram) + ": unknown command '" + command + "'\n" + usage_text());
  return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::vector<std::string> args = tessera::gallery::host_arguments(argc, argv);
    std::unique_ptr<Platform> platform = tessera::gallery::host_platform();
    return gallery_main(*platform, args);
  } catch (const std::bad_alloc&) {
    std::fputs("tessera-gallery: out of memory\n", stderr);
    return tessera::gallery::kExitFailed;
  }
}
