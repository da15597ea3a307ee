// Runs the examples of the documentation (doc/tessera.doc and README.md) and
// compares what the program prints with the text, so the documents cannot
// drift from the program.
//
// The convention, as the documents use it:
//
//   - A command line is a line that holds, after some blanks (its indent),
//     "$ " and a command. It starts an example block; the block goes on over
//     the lines that are empty or begin with at least that indent, and ends
//     at the first shallower non-empty line or at a line "```" (a markdown
//     fence).
//   - Inside a block each command line is followed by its expected output,
//     up to the next command line: the lines with the indent taken off.
//     Trailing blanks of a line and empty lines at the end of an output are
//     not compared; empty lines at the start are.
//   - "cat > NAME <<EOF" writes the lines that follow, up to a line "EOF",
//     to the file NAME (LF line ends); it prints nothing.
//   - "tessera ARGS..." (or ".../tessera ARGS...") runs the built program
//     with the clock frozen at 2026-12-22 10:00:00, standard input empty,
//     standard output and standard error going to one file, as both go to
//     one screen. Words holding "*" or "?" are expanded over the scratch
//     directory as the shell does (in byte order; a pattern that matches
//     nothing stays as typed); a word in double or single quotes is taken
//     whole, without its quotes.
//     A nonzero exit code must be shown by an "echo $?" right after it.
//   - "echo $?" prints the exit code of the last tessera command.
//   - "cat NAME..." prints files; "ls [PATTERN...]" prints names, one per
//     line, in byte order; "rm", "mv", "cp" and "mkdir" do what they say and
//     print nothing. Any other command fails the test.
//   - Output is compared as a terminal shows it: a return character goes
//     back to the start of the line and what follows overwrites it (the
//     progress line, and the CR of every CR LF line end in files), a tab
//     moves to the next multiple of 8 columns, and the byte 254 (the
//     alphabetiser's progress mark) is shown as the square it is in the DOS
//     character set, U+25A0.
//   - Every example of one document runs in one scratch directory, in the
//     order of the document, as if typed one after another.
//
// To write an example, put its commands in the document with empty outputs
// and run the test with TESSERA_DOC_ACTUAL=DIR: it writes DIR/tessera.doc
// (DIR/README.md) with every output as the program gave it, to be read
// through and copied back.
#include <glob.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/e2e_harness.h"
#include "support/files.h"

namespace tessera::testing {
namespace {
namespace fs = std::filesystem;

const char kFrozenTime[] = "2026-12-22 10:00:00";

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::string rstrip(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  return s;
}

// Lines with trailing blanks dropped and the empty lines at the end removed.
std::string tidy(const std::vector<std::string>& lines) {
  std::vector<std::string> t;
  for (const auto& l : lines) t.push_back(rstrip(l));
  while (!t.empty() && t.back().empty()) t.pop_back();
  std::string r;
  for (const auto& l : t) r += l + "\n";
  return r;
}

// What a terminal shows for these bytes.
std::string as_on_screen(const std::string& bytes) {
  std::vector<std::vector<std::string>> screen(1);
  std::size_t col = 0;
  auto put = [&](const std::string& cell) {
    auto& line = screen.back();
    if (col < line.size()) {
      line[col] = cell;
    } else {
      line.resize(col);
      for (auto& c : line)
        if (c.empty()) c = " ";
      line.push_back(cell);
    }
    ++col;
  };
  for (unsigned char c : bytes) {
    if (c == '\r') {
      col = 0;
    } else if (c == '\n') {
      screen.emplace_back();
      col = 0;
    } else if (c == '\t') {
      std::size_t next = (col / 8 + 1) * 8;
      while (col < next) {
        if (col < screen.back().size()) {
          ++col;
        } else {
          put(" ");
        }
      }
    } else if (c == 254) {
      put("\u25A0");
    } else {
      put(std::string(1, static_cast<char>(c)));
    }
  }
  std::vector<std::string> lines;
  for (const auto& cells : screen) {
    std::string l;
    for (const auto& cell : cells) l += cell;
    lines.push_back(l);
  }
  return tidy(lines);
}

struct Command {
  std::size_t line_no = 0;  // 1-based, in the document
  std::string text;
  std::vector<std::string> body;  // here-document lines or expected output
  std::size_t body_start = 0;     // 0-based line index of the body's first line
  std::size_t indent = 0;
};

struct Block {
  std::vector<Command> commands;
};

std::optional<std::size_t> command_indent(const std::string& line) {
  std::size_t i = line.find_first_not_of(' ');
  if (i == std::string::npos || line.compare(i, 2, "$ ") != 0) return std::nullopt;
  return i;
}

// A here-document line as written: the indent taken off when it has it.
std::string empty_or_unindented(const std::string& line, const std::string& prefix) {
  if (line.compare(0, prefix.size(), prefix) == 0) return line.substr(prefix.size());
  return rstrip(line).empty() ? "" : line;
}

bool is_fence(const std::string& line) {
  std::size_t i = line.find_first_not_of(' ');
  return i != std::string::npos && line.compare(i, 3, "```") == 0;
}

std::vector<Block> parse_examples(const std::vector<std::string>& lines) {
  std::vector<Block> blocks;
  std::size_t i = 0;
  while (i < lines.size()) {
    auto indent = command_indent(lines[i]);
    if (!indent) {
      ++i;
      continue;
    }
    const std::string prefix(*indent, ' ');
    Block block;
    while (i < lines.size()) {
      const std::string& line = lines[i];
      if (is_fence(line)) break;
      bool empty = rstrip(line).empty();
      if (!empty && line.compare(0, prefix.size(), prefix) != 0) break;
      auto this_indent = command_indent(line);
      if (this_indent && *this_indent == *indent) {
        Command c;
        c.line_no = i + 1;
        c.text = rstrip(line.substr(*indent + 2));
        c.body_start = i + 1;
        c.indent = *indent;
        block.commands.push_back(c);
        ++i;
        // A here-document runs to its EOF line, whatever it holds.
        if (c.text.find("<<") != std::string::npos) {
          while (i < lines.size() && rstrip(lines[i]) != prefix + "EOF") {
            block.commands.back().body.push_back(empty_or_unindented(lines[i], prefix));
            ++i;
          }
          ++i;  // the EOF line
        }
        continue;
      }
      if (block.commands.empty()) break;
      block.commands.back().body.push_back(empty ? "" : line.substr(prefix.size()));
      ++i;
    }
    blocks.push_back(block);
  }
  return blocks;
}

// Splits a command into words; a word in double or single quotes is one word
// and is marked as quoted, so that it is never expanded.
struct Word {
  std::string text;
  bool quoted = false;
};

std::vector<Word> split_words(const std::string& text) {
  std::vector<Word> words;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    Word w;
    if (text[i] == '"' || text[i] == '\'') {
      std::size_t end = text.find(text[i], i + 1);
      if (end == std::string::npos) throw std::runtime_error("unbalanced quote");
      w.text = text.substr(i + 1, end - i - 1);
      w.quoted = true;
      i = end + 1;
    } else {
      std::size_t end = text.find(' ', i);
      if (end == std::string::npos) end = text.size();
      w.text = text.substr(i, end - i);
      i = end;
    }
    words.push_back(w);
  }
  return words;
}

// The shell's expansion of the words after the first, in the directory.
std::vector<std::string> expand(const std::vector<Word>& words, const std::string& dir) {
  std::vector<std::string> args;
  for (std::size_t k = 1; k < words.size(); ++k) {
    const Word& w = words[k];
    if (w.quoted || w.text.find_first_of("*?") == std::string::npos) {
      args.push_back(w.text);
      continue;
    }
    glob_t g{};
    std::string pattern = dir + "/" + w.text;
    if (::glob(pattern.c_str(), 0, nullptr, &g) == 0) {
      std::vector<std::string> found;
      for (std::size_t n = 0; n < g.gl_pathc; ++n)
        found.push_back(std::string(g.gl_pathv[n]).substr(dir.size() + 1));
      std::sort(found.begin(), found.end());
      args.insert(args.end(), found.begin(), found.end());
    } else {
      args.push_back(w.text);
    }
    ::globfree(&g);
  }
  return args;
}

bool is_tessera(const std::string& word) {
  return word == "tessera" ||
         (word.size() > 8 && word.compare(word.size() - 8, 8, "/tessera") == 0);
}

std::string join_lines(const std::vector<std::string>& lines) {
  std::string r;
  for (const auto& l : lines) r += l + "\n";
  return r;
}

// The document with every expected output replaced by the one the program
// gave, for the writer of the document: TESSERA_DOC_ACTUAL=DIR makes the test
// write it as DIR/<document's file name>.
void write_actual(const std::string& relative_path, const std::vector<std::string>& lines,
                  const std::vector<std::pair<const Command*, std::string>>& outputs) {
  const char* dir = std::getenv("TESSERA_DOC_ACTUAL");
  if (!dir) return;
  std::vector<std::string> out;
  std::size_t next = 0;
  for (const auto& [cmd, shown] : outputs) {
    while (next < cmd->body_start) out.push_back(lines[next++]);
    std::size_t trailing = 0;
    while (trailing < cmd->body.size() &&
           rstrip(cmd->body[cmd->body.size() - 1 - trailing]).empty())
      ++trailing;
    for (const auto& l : split_lines(shown))
      out.push_back(l.empty() ? "" : std::string(cmd->indent, ' ') + l);
    for (std::size_t k = 0; k < trailing; ++k) out.push_back("");
    next = cmd->body_start + cmd->body.size();
  }
  while (next < lines.size()) out.push_back(lines[next++]);
  std::ofstream f(fs::path(dir) / fs::path(relative_path).filename(), std::ios::binary);
  f << join_lines(out);
}

// Runs every example of a document in one scratch directory and reports each
// output that differs from the text.
void check_document(const std::string& relative_path, bool must_have_examples) {
  const fs::path path = fs::path(TESSERA_SOURCE_DIR) / relative_path;
  ASSERT_TRUE(fs::exists(path)) << path;
  const std::vector<std::string> lines = split_lines(read_file(path));
  const std::vector<Block> blocks = parse_examples(lines);
  std::vector<std::pair<const Command*, std::string>> outputs;
  if (must_have_examples) {
    ASSERT_FALSE(blocks.empty()) << relative_path << " holds no example";
  }
  ScratchDir dir;
  const fs::path root = dir.path();
  for (const Block& block : blocks) {
    int last_exit = 0;
    bool exit_unshown = false;
    std::size_t exit_line = 0;
    for (const Command& cmd : block.commands) {
      const std::string where =
          relative_path + ":" + std::to_string(cmd.line_no) + ": $ " + cmd.text;
      std::vector<Word> words;
      try {
        words = split_words(cmd.text);
      } catch (const std::exception& e) {
        ADD_FAILURE() << where << ": " << e.what();
        continue;
      }
      if (words.empty()) {
        ADD_FAILURE() << where << ": empty command";
        continue;
      }
      const std::string& verb = words[0].text;
      if (exit_unshown && !(verb == "echo" && words.size() == 2 && words[1].text == "$?")) {
        ADD_FAILURE() << relative_path << ":" << exit_line << ": exit code " << last_exit
                      << " is not shown by an \"echo $?\"";
      }
      exit_unshown = false;
      std::string shown;
      bool compare = true;
      if (verb == "cat" && words.size() == 4 && words[1].text == ">" && words[3].text == "<<EOF") {
        dir.write(words[2].text, join_lines(cmd.body));
        compare = false;
      } else if (is_tessera(verb)) {
        RunOptions screen;
        screen.frozen_time = kFrozenTime;
        screen.one_screen = true;
        RunResult c = run_tessera(dir, expand(words, dir.path()), screen);
        shown = as_on_screen(c.out);
        last_exit = c.exit_code;
        exit_unshown = c.exit_code != 0;
        exit_line = cmd.line_no;
      } else if (verb == "echo" && words.size() == 2 && words[1].text == "$?") {
        shown = std::to_string(last_exit) + "\n";
      } else if (verb == "cat" && words.size() >= 2) {
        std::string bytes;
        for (const auto& name : expand(words, dir.path())) {
          if (!fs::is_regular_file(root / name)) {
            ADD_FAILURE() << where << ": no file " << name;
          }
          bytes += read_file(root / name);
        }
        shown = as_on_screen(bytes);
      } else if (verb == "ls") {
        std::vector<std::string> names;
        if (words.size() == 1) {
          for (const auto& e : fs::directory_iterator(root))
            names.push_back(e.path().filename().string());
        } else {
          for (const auto& name : expand(words, dir.path()))
            if (fs::exists(root / name)) names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        shown = join_lines(names);
      } else if (verb == "rm" && words.size() >= 2) {
        for (const auto& name : expand(words, dir.path())) fs::remove(root / name);
      } else if (verb == "mv" && words.size() == 3) {
        fs::rename(root / words[1].text, root / words[2].text);
      } else if (verb == "cp" && words.size() == 3) {
        fs::copy_file(root / words[1].text, root / words[2].text,
                      fs::copy_options::overwrite_existing);
      } else if (verb == "mkdir" && words.size() == 2) {
        fs::create_directories(root / words[1].text);
      } else {
        ADD_FAILURE() << where
                      << ": not a command that the examples may use (cat, tessera, echo $?, ls, "
                         "rm, mv, cp, mkdir)";
        continue;
      }
      if (compare) {
        EXPECT_EQ(tidy(cmd.body), shown) << where;
        outputs.emplace_back(&cmd, shown);
      }
    }
    if (exit_unshown) {
      ADD_FAILURE() << relative_path << ":" << exit_line << ": exit code " << last_exit
                    << " is not shown by an \"echo $?\"";
    }
  }
  write_actual(relative_path, lines, outputs);
}

// The documents show the Linux build (the shell expands wildcards, letter
// case counts in file names); a suite run over the Windows build under wine
// (TESSERA_E2E_EXE set) passes them over.
bool testing_windows_build() { return std::getenv("TESSERA_E2E_EXE") != nullptr; }

TEST(DocExamples, UserManual) {
  if (testing_windows_build()) GTEST_SKIP() << "the manual's examples are the Linux build's";
  check_document("doc/tessera.doc", true);
}

// The README may hold no example at all; those it holds must work.
TEST(DocExamples, Readme) {
  if (testing_windows_build()) GTEST_SKIP() << "the README's examples are the Linux build's";
  check_document("README.md", false);
}

TEST(DocExamples, ScreenRendering) {
  struct Case {
    std::string bytes, screen;
  } cases[] = {
      {"abc\r\n", "abc\n"},
      {"\rAnalyzing a. Total 1        \rAnalyzing a. Total 2        ", "Analyzing a. Total 2\n"},
      {"long line\rab\n", "abng line\n"},
      {"\t x\n", "         x\n"},
      {"ab\tc\n", "ab      c\n"},
      {"\xfe\xfe\n", "\u25A0\u25A0\n"},
      {"\n\nx\n\n\n", "\n\nx\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.screen, as_on_screen(c.bytes)) << c.bytes;
}

TEST(DocExamples, ParsesBlocks) {
  const std::vector<std::string> doc = {
      "Some prose.",
      "",
      "   $ cat > a.frm <<EOF",
      "   a { z=1 }",
      "",
      "   EOF",
      "   $ tessera",
      "",
      "   out",
      "",
      "Prose again.",
      "   not an example",
      "```console",
      "$ ls",
      "a.frm",
      "```",
  };
  auto blocks = parse_examples(doc);
  ASSERT_EQ(2u, blocks.size());
  ASSERT_EQ(2u, blocks[0].commands.size());
  EXPECT_EQ("cat > a.frm <<EOF", blocks[0].commands[0].text);
  EXPECT_EQ((std::vector<std::string>{"a { z=1 }", ""}), blocks[0].commands[0].body);
  EXPECT_EQ("tessera", blocks[0].commands[1].text);
  EXPECT_EQ("\nout\n", tidy(blocks[0].commands[1].body));
  ASSERT_EQ(1u, blocks[1].commands.size());
  EXPECT_EQ("ls", blocks[1].commands[0].text);
  EXPECT_EQ("a.frm\n", tidy(blocks[1].commands[0].body));
}

}  // namespace
}  // namespace tessera::testing
