// Each tessera-gallery command's options in one table. The command's help
// (`tessera-gallery COMMAND --help`), the text shown after a mistake on its
// command line and the splitting of its words all read the same table, so
// the help cannot list an option the command refuses, nor leave out one it
// takes.
#pragma once

#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessera::gallery {

struct OptionRow {
  std::string_view name;   // "--out"
  std::string_view value;  // what follows it ("F.png"); empty for a switch
  std::string_view about;  // its help; a line end goes on under the first line
};

struct CommandDescription {
  std::string_view name;      // "render"
  std::string_view synopsis;  // what follows the name on the usage line
  std::string_view about;     // what the command does, in one line
  std::span<const OptionRow> options;
};

// The usage line, what the command does and every option with its help,
// then --help itself.
std::string command_help(const CommandDescription& command);

// The option of the table by its name; null when there is none.
const OptionRow* find_option(const CommandDescription& command, std::string_view name);

struct CommandWords {
  std::vector<std::string> operands;
  // Each option given, in order: the table's row and its value ("" for a
  // switch).
  std::vector<std::pair<const OptionRow*, std::string>> options;
  bool help = false;  // --help or -h was given; the rest is not split
};

// What a command's parser throws for a row of its table it does not know:
// a fault of the program, never of the command line.
std::logic_error unhandled_option(const CommandDescription& command, const OptionRow& option);

// Splits the words after the command's name. A word that begins with "-"
// (but "-" alone) is an option, up to a "--" after which every word is an
// operand; an option takes its value as "--name=value" or as the next
// word. Throws UsageError ("NAME: unknown option '-x'", "NAME: --out needs
// a value (F.png)", "NAME: --clean takes no value").
CommandWords split_command_words(const CommandDescription& command,
                                 const std::vector<std::string>& args);

}  // namespace tessera::gallery
