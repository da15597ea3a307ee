/*
 * Checks the splitting and the help text on a small made-up table, then holds the real commands to
 * their own tables. For those, with_option builds a command line from one table row and a sample
 * value. The check, site and same commands get it straight through their parsers, while render
 * gets it through run_command with the fake engine and is judged by its exit code and error text.
 */
#include "gallery/command_options.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "gallery/check_command.h"
#include "gallery/command.h"
#include "gallery/dispatch.h"
#include "gallery/fake_engine.h"
#include "gallery/render_command.h"
#include "gallery/same_command.h"
#include "gallery/site_command.h"
#include "platform/virtual_platform.h"

namespace tessera::gallery {
namespace {

// The third row covers two cases of the help layout: its words take 40 characters, over the inline
// limit of 24, and its help has a line end.
constexpr OptionRow kOptions[] = {
    {"--out", "F", "where it goes"},
    {"--clean", "", "start over"},
    {"--a-rather-long-option", "WITH/A/LONG/VALUE", "help on a line of its own\nand on one more"},
};
const CommandDescription kTool{"tool", "--out F [--clean] FILE...", "does what a tool does",
                               kOptions};

// Flattens a split into one string to compare. Operands come first and options after, so the order
// between the two kinds is lost. A switch has an empty value and shows as "--clean=".
std::string described(const CommandWords& w) {
  std::string s;
  for (const std::string& o : w.operands) s += "[" + o + "]";
  for (const auto& [option, value] : w.options) s += " " + std::string(option->name) + "=" + value;
  return s + (w.help ? " help" : "");
}

TEST(CommandOptions, SplitsTheWordsAsTheTableSays) {
  struct Case {
    std::vector<std::string> args;
    std::string split;
  } cases[] = {
      {{"a", "--out", "x", "b"}, "[a][b] --out=x"},
      {{"--out=x=y", "--clean"}, " --out=x=y --clean="},
      {{"--out="}, " --out="},
      {{"--out", "--clean"}, " --out=--clean"},  // a value may begin with "-"
      {{"-", "--", "--clean", "-x"}, "[-][--clean][-x]"},
      {{"a", "-h", "--bogus"}, "[a] help"},
      {{"--clean", "--help"}, " --clean= help"},
      {{"--", "--help"}, "[--help]"},
  };
  for (const Case& c : cases) EXPECT_EQ(described(split_command_words(kTool, c.args)), c.split);
}

// In "-v --help" the unknown option is met first, so it is reported and no help is given. An
// unknown option is quoted as typed, with its "=1", while a misused known one is named without it.
TEST(CommandOptions, AMistakeNamesTheCommandAndTheWord) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--bogus"}, "tool: unknown option '--bogus'"},
      {{"--bogus=1"}, "tool: unknown option '--bogus=1'"},
      {{"-v", "--help"}, "tool: unknown option '-v'"},
      {{"--clean=1"}, "tool: --clean takes no value"},
      {{"a", "--out"}, "tool: --out needs a value (F)"},
  };
  for (const Case& c : cases) {
    try {
      split_command_words(kTool, c.args);
      // Reached only when nothing was thrown. An exception of another type passes the handler and
      // fails the test through the framework.
      ADD_FAILURE() << c.message;
    } catch (const UsageError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(CommandOptions, TheHelpListsEveryOptionOfTheTable) {
  // The long row does not widen the column, which stays at 7, so the help texts start after 11
  // characters, also on the lines that go on.
  EXPECT_EQ(command_help(kTool),
            "usage: tessera-gallery tool --out F [--clean] FILE...\n"
            "      does what a tool does\n"
            "\n"
            "options:\n"
            "  --out F  where it goes\n"
            "  --clean  start over\n"
            "  --a-rather-long-option WITH/A/LONG/VALUE\n"
            "           help on a line of its own\n"
            "           and on one more\n"
            "  --help   print this help and exit (also -h)\n");
}

// A value each option of the real commands takes.
const std::map<std::string, std::string, std::less<>> kSampleValues = {
    {"--format", "json"},
    {"--out", "x"},
    {"--thumb", "40x30"},
    {"--jobs", "2"},
    {"--clean", ""},
    {"--no-wait", ""},
    {"--pars", "dir"},
    {"--view-budget", "1.5"},
    {"--large", ""},
    {"--size", "8x8"},
    {"--corners", "-2/2/-1.5/1.5"},
    {"--center-mag", "0/0/1"},
    {"--maxiter", "50"},
    {"--params", "1/2"},
    {"--functions", "sin"},
    {"--inside", "0"},
    {"--outside", "iter"},
    {"--passes", "1"},
    {"--periodicity", "1"},
    {"--logmap", "yes"},
    {"--symmetry", "none"},
    {"--map", "x.map"},
    {"--formulas", "dir"},
    {"--maps", "dir"},
    {"--threads", "2"},
};

// Puts the option after the operands, so an option that is already among them is given twice and
// the parser must accept that. A new table row needs an entry in kSampleValues, even a switch, or
// the expectation fails.
std::vector<std::string> with_option(const OptionRow& o, std::vector<std::string> operands) {
  // The map's transparent comparison lets it be searched with a string_view.
  const auto sample = kSampleValues.find(o.name);
  EXPECT_NE(sample, kSampleValues.end()) << "no sample value for " << o.name;
  std::vector<std::string> args = std::move(operands);
  args.emplace_back(o.name);
  // The second test keeps the end iterator from being read, since EXPECT_NE does not stop the
  // function.
  if (!o.value.empty() && sample != kSampleValues.end()) args.push_back(sample->second);
  return args;
}

// Gives render_command the signature run_command calls; the engine lasts for one run.
int render_with_fakes(Platform& platform, const std::vector<std::string>& args) {
  render::fake::FakeEngine engine(platform);
  return render_command(args, platform, engine);
}

// Every option a command's help lists is one its parser takes (an option
// of the table the parser does not know would throw logic_error), and
// every option its usage line names is in its table.
TEST(CommandOptions, EachCommandTakesEveryOptionOfItsTable) {
  for (const CommandDescription* c :
       {&kCheckCommand, &kRenderCommand, &kSiteCommand, &kSameCommand}) {
    // Walks the usage line from one "--" to the next and cuts each word at a space or "]", so
    // "--out F [--clean] FILE..." yields "--out" and "--clean". The search resumes two characters
    // on, past the dashes just found.
    for (std::size_t at = c->synopsis.find("--"); at != std::string_view::npos;
         at = c->synopsis.find("--", at + 2)) {
      std::string_view word = c->synopsis.substr(at);
      word = word.substr(0, word.find_first_of(" ]"));
      EXPECT_NE(find_option(*c, word), nullptr) << c->name << " " << word;
    }
  }
  // A UsageError fails these checks as a logic_error does, so each sample value must also be one
  // the parser accepts.
  for (const OptionRow& o : kCheckCommand.options)
    EXPECT_NO_THROW(parse_check_arguments(with_option(o, {"a.frm"}))) << o.name;
  for (const OptionRow& o : kSiteCommand.options)
    EXPECT_NO_THROW(parse_site_arguments(with_option(o, {"a.frm", "--out", "s"}))) << o.name;
  for (const OptionRow& o : kSameCommand.options)
    EXPECT_NO_THROW(parse_same_arguments(with_option(o, {"a.frm"}))) << o.name;
  for (const OptionRow& o : kRenderCommand.options) {
    // A new platform for each option keeps vp.err to one run and holds no files, so no.frm cannot
    // be read. A refused option would give exit code 2 instead.
    VirtualPlatform vp;
    // Read after the command line is taken: a missing file, exit code 1.
    EXPECT_EQ(run_command(vp, kRenderCommand, render_with_fakes, with_option(o, {"no.frm", "m"})),
              kExitFailed)
        << o.name << "\n"
        << vp.err;
    // run_command also returns kExitFailed for an OutputError, so the text has to show that the
    // run got as far as reading the file.
    EXPECT_TRUE(vp.err.starts_with("tessera-gallery render: cannot read no.frm")) << vp.err;
  }
}

}  // namespace
}  // namespace tessera::gallery
