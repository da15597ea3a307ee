// Start-up and the command line: the help and version requests, clearing
// the screen, the banner, the usage text, the switch scan and the rules that
// accept or reject a command line.
#pragma once

#include <string_view>

namespace tessera {

struct RunContext;

// True for an argument that is a switch: it begins with "/" and, since "/"
// also starts absolute paths here, holds no further "/".
bool is_switch(std::string_view argument);

// Performs the start sequence. Returns only when there is at least one
// argument and the command line is accepted; otherwise ends the program.
// A command line of "--help", "-h" or "-?" alone ends it with the banner and
// the usage text, one of "--version" alone with the version on standard
// output, before the screen is cleared.
void parse_command_line(RunContext& ctx);

}  // namespace tessera
