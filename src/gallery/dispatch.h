// tessera-gallery's command line: the program's own help and version, and
// each command by its name, with its help and the report of a mistake on
// its command line (exit code 2) taken from the command's option table.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "gallery/command_options.h"
#include "platform/platform.h"

namespace tessera::gallery {

using CommandRun = std::function<int(Platform&, const std::vector<std::string>&)>;

// Runs one command with the words after its name: its help on standard
// output for --help, else the command, whose UsageError and OutputError
// are reported here. Returns the exit code.
int run_command(Platform& platform, const CommandDescription& command, CommandRun run,
                const std::vector<std::string>& args);

// The whole program; `args` are the words after the program's name.
int gallery_main(Platform& platform, const std::vector<std::string>& args);

}  // namespace tessera::gallery
