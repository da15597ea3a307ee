/*
 * Turns a command's option table into its help text and splits the command's words against the
 * same table. Both command_help and split_command_words read the rows of the CommandDescription
 * they are given and keep no state of their own. The split result points at rows of that table
 * instead of copying them, so the table must outlive it.
 */
#include "gallery/command_options.h"

#include <algorithm>

#include "gallery/command.h"

namespace tessera::gallery {
namespace {

// Not a row of any command's table: command_help adds it last, and split_command_words tests for
// it before it looks a name up.
constexpr OptionRow kHelpOption{"--help", "", "print this help and exit (also -h)"};

// Option words wider than this have their help on a line of its own.
constexpr std::size_t kWidestInline = 24;

// Used both to measure a row and to print it, so the two agree.
std::string option_words(const OptionRow& o) {
  std::string s(o.name);
  if (!o.value.empty()) s.append(" ").append(o.value);
  return s;
}

}  // namespace

std::string command_help(const CommandDescription& command) {
  std::string s = "usage: tessera-gallery ";
  s.append(command.name).append(" ").append(command.synopsis).append("\n      ");
  s.append(command.about).append("\n\noptions:\n");
  std::vector<const OptionRow*> rows;
  for (const OptionRow& o : command.options) rows.push_back(&o);
  rows.push_back(&kHelpOption);
  // The widest words that still fit inline set the column. With rows of 7, 7 and 40 characters and
  // --help at 6, the 40 is passed over and the column is 7.
  std::size_t column = 0;
  for (const OptionRow* o : rows) {
    const std::size_t width = option_words(*o).size();
    if (width <= kWidestInline) column = std::max(column, width);
  }
  for (const OptionRow* o : rows) {
    const std::string words = option_words(*o);
    s.append("  ").append(words);
    // Help starts at column + 4 either way: two spaces, the words, then padding to two past the
    // column. At column 7, "--help" gets 3 spaces.
    if (words.size() <= column)
      s.append(column - words.size() + 2, ' ');
    else
      s.append("\n").append(column + 4, ' ');
    // A line end in the help goes on under the column.
    for (char c : o->about) {
      s += c;
      if (c == '\n') s.append(column + 4, ' ');
    }
    s += "\n";
  }
  return s;
}

// The name must match exactly. The pointer goes into the caller's table.
const OptionRow* find_option(const CommandDescription& command, std::string_view name) {
  for (const OptionRow& o : command.options)
    if (o.name == name) return &o;
  return nullptr;
}

std::logic_error unhandled_option(const CommandDescription& command, const OptionRow& option) {
  return std::logic_error(std::string(command.name) + ": the option " + std::string(option.name) +
                          " is in the table but has no meaning");
}

CommandWords split_command_words(const CommandDescription& command,
                                 const std::vector<std::string>& args) {
  CommandWords w;
  const std::string prefix = std::string(command.name) + ": ";
  bool options_done = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // The size test comes first, so an empty word is an operand and a[0] is not read from it.
    if (options_done || a.size() < 2 || a[0] != '-') {
      w.operands.push_back(a);
      continue;
    }
    if (a == "--") {
      options_done = true;
      continue;
    }
    // Words already split stay in the result. An unknown option before --help still throws, and
    // "--out --help" takes --help as the value.
    if (a == "--help" || a == "-h") {
      w.help = true;
      return w;
    }
    // Only the first "=" divides: "--out=x=y" gives the value "x=y". Without one, substr takes the
    // whole word as the name.
    const std::size_t eq = a.find('=');
    const std::string name = a.substr(0, eq);
    const OptionRow* o = find_option(command, name);
    if (!o) throw UsageError(prefix + "unknown option '" + a + "'");
    std::string value;
    if (o->value.empty()) {
      if (eq != std::string::npos) throw UsageError(prefix + name + " takes no value");
    } else if (eq != std::string::npos) {
      value = a.substr(eq + 1);
    } else if (i + 1 < args.size()) {
      // Taken whatever it looks like, even "--clean"; the increment keeps it from being split
      // again.
      value = args[++i];
    } else {
      throw UsageError(prefix + name + " needs a value (" + std::string(o->value) + ")");
    }
    w.options.emplace_back(o, std::move(value));
  }
  return w;
}

}  // namespace tessera::gallery
