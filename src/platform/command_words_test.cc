/*
 * Checks how a command line is cut into words and how wildcard words turn into file names.
 * Splitting, the directory part of a pattern and the matching of a single name are tested by
 * themselves first, then the expansion of a whole line. The expansion reads directories through a
 * callback, so a fake with fixed contents takes the place of the disk.
 */
#include "platform/command_words.h"

#include <gtest/gtest.h>

#include <map>

namespace tessera {
namespace {

using Words = std::vector<std::pair<std::string, bool>>;

// Pairs compare with ==, so a row fails on a wrong quoted flag as well as on a wrong text.
Words split(std::string_view line) {
  Words r;
  for (auto& w : split_command_line(line)) r.emplace_back(w.text, w.quoted);
  return r;
}

// A quote may open inside a word: a"b c"d is the one word ab cd, and the flag then covers all of
// it. An empty pair of quotes still makes a word, and a quote left open runs to the end of the
// line.
TEST(SplitCommandLine, WordsAndQuotes) {
  struct Case {
    const char* line;
    Words words;
  } cases[] = {
      {"", {}},
      {"  \t ", {}},
      {"tessera", {{"tessera", false}}},
      {"tessera a.frm\t/h+  b.par ",
       {{"tessera", false}, {"a.frm", false}, {"/h+", false}, {"b.par", false}}},
      {"\"C:\\Program Files\\t.exe\" *.frm",
       {{"C:\\Program Files\\t.exe", true}, {"*.frm", false}}},
      {"t \"*.frm\"", {{"t", false}, {"*.frm", true}}},
      {"t \"my file.frm\" x", {{"t", false}, {"my file.frm", true}, {"x", false}}},
      {"t \"\" x", {{"t", false}, {"", true}, {"x", false}}},
      {"t a\"b c\"d", {{"t", false}, {"ab cd", true}}},
      {"t \"open to the end", {{"t", false}, {"open to the end", true}}},
      // Backslashes are path characters, never escapes.
      {"t c:\\temp\\ \"d:\\x\\\" y",
       {{"t", false}, {"c:\\temp\\", false}, {"d:\\x\\", true}, {"y", false}}},
  };
  for (const auto& c : cases) EXPECT_EQ(split(c.line), c.words) << c.line;
}

TEST(PatternDirectory, UpToTheLastSeparator) {
  EXPECT_EQ(pattern_directory("*.frm"), "");
  EXPECT_EQ(pattern_directory("c:*.frm"), "c:");
  EXPECT_EQ(pattern_directory("c:\\temp\\a*.frm"), "c:\\temp\\");
  EXPECT_EQ(pattern_directory("sub/deeper\\x?.par"), "sub/deeper\\");
  EXPECT_EQ(pattern_directory("sub\\x:y/*.frm"), "sub\\x:y/");
}

// A name without a dot matches as if it ended in one: a.* takes a, and *. takes noext but not
// a.frm. The pattern *a*b* needs a b somewhere after an a, so xxbxxaxx fails.
TEST(WildcardMatch, Table) {
  struct Case {
    const char* pattern;
    const char* name;
    bool ignore_case;
    bool match;
  } cases[] = {
      {"*.frm", "a.frm", false, true},
      {"*.frm", ".frm", false, true},
      {"*.frm", "a.frmx", false, false},
      {"*.frm", "a.frm.bak", false, false},
      {"*.frm", "A.FRM", false, false},
      {"*.frm", "A.FRM", true, true},
      {"_*.FRM", "_a.frm", true, true},
      {"a?.frm", "ab.frm", false, true},
      {"a?.frm", "a.frm", false, false},
      {"a?.frm", "abc.frm", false, false},
      {"a?.frm", "a\xC3\xA9.frm", false, true},  // one character, two bytes
      {"a??.frm", "a\xC3\xA9.frm", false, false},
      {"*a*b*", "xxaxxbxx", false, true},
      {"*a*b*", "xxbxxaxx", false, false},
      {"*", "anything", false, true},
      {"*", "", false, true},
      {"a*", "a", false, true},
      {"*.*", "noext", false, true},
      {"*.*", "a.frm", false, true},
      {"a.*", "a", false, true},
      {"b.*", "a", false, false},
      {"*.", "noext", false, true},
      {"*.", "a.frm", false, false},
      {"?", "", false, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(wildcard_match(c.pattern, c.name, c.ignore_case), c.match)
        << c.pattern << " / " << c.name << " ignore_case=" << c.ignore_case;
}

// A directory listing over fixed contents, recording what was asked.
struct FakeDirs {
  std::map<std::string, std::vector<std::string>> dirs;
  std::vector<std::string> asked;
  // The returned function points to this object, which must outlive it. It notes the directory
  // before looking it up, so a failed listing is recorded too.
  ListOrdinaryFiles lister() {
    return [this](const std::string& d, std::vector<std::string>& names) {
      asked.push_back(d);
      auto it = dirs.find(d);
      if (it == dirs.end()) return false;
      names = it->second;
      return true;
    };
  }
};

// A pattern that finds nothing stays as typed, whether its directory is empty (d/) or cannot be
// listed (nosuch\). With ?.frm the name _x.frm drops out, because two characters stand before its
// dot.
TEST(ExpandCommandLine, Table) {
  FakeDirs fs;
  // Directory order, deliberately not sorted.
  fs.dirs[""] = {"z.frm", "B.FRM", "a.par", "a.frm", "_x.frm", "note.txt"};
  fs.dirs["sub\\"] = {"q.frm", "p.frm"};
  fs.dirs["c:"] = {"one.frm"};
  fs.dirs["d/"] = {};
  struct Case {
    const char* line;
    bool ignore_case;
    std::vector<std::string> args;
  } cases[] = {
      {"tessera", true, {"tessera"}},
      {"tessera *.frm /r", false, {"tessera", "z.frm", "a.frm", "_x.frm", "/r"}},
      {"tessera *.frm /r", true, {"tessera", "z.frm", "B.FRM", "a.frm", "_x.frm", "/r"}},
      {"tessera a.* ", true, {"tessera", "a.par", "a.frm"}},
      {"tessera sub\\*.frm", true, {"tessera", "sub\\q.frm", "sub\\p.frm"}},
      {"tessera c:*.FRM", true, {"tessera", "c:one.frm"}},
      {"tessera \"*.frm\" /r", true, {"tessera", "*.frm", "/r"}},
      {"tessera \"sub\\*.frm\"", true, {"tessera", "sub\\*.frm"}},
      {"tessera *.xyz", true, {"tessera", "*.xyz"}},
      {"tessera d/*.frm", true, {"tessera", "d/*.frm"}},
      {"tessera nosuch\\*.frm", true, {"tessera", "nosuch\\*.frm"}},
      {"tessera s*b\\*.frm", true, {"tessera", "s*b\\*.frm"}},
      {"tessera ?.frm x.frm", true, {"tessera", "z.frm", "B.FRM", "a.frm", "x.frm"}},
      {"*.frm", true, {"*.frm"}},  // the program name is never a pattern
  };
  for (const auto& c : cases)
    EXPECT_EQ(expand_command_line(c.line, fs.lister(), c.ignore_case), c.args) << c.line;
}

TEST(ExpandCommandLine, ListsEachPatternsDirectoryAsTyped) {
  FakeDirs fs;
  fs.dirs["Sub\\"] = {"a.frm"};
  expand_command_line("t Sub\\*.frm *.par \"*.x\" s?b\\*.frm plain", fs.lister(), true);
  EXPECT_EQ(fs.asked, (std::vector<std::string>{"Sub\\", ""}));
}

}  // namespace
}  // namespace tessera
