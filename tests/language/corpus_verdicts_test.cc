// The check over every entry of the shared corpus of real formula files
// against the verdicts the successor's own parser gave them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "gallery/check_command.h"
#include "support/files.h"

namespace tessera::gallery {
namespace {

namespace fs = std::filesystem;

using testing::read_file;

// The value of "key": "..." or "key": N in one line of the verdict file
// (strings there hold no escapes but \" and \\).
std::string field(const std::string& line, const std::string& key, std::size_t from = 0) {
  // Matches the key with its quotes, colon and exactly one space. `from` lets the caller skip
  // earlier fields of the same name; a key that is absent gives "".
  std::size_t k = line.find("\"" + key + "\": ", from);
  if (k == std::string::npos) return "";
  // The 4 counts two quotes, the colon and the space: for ok, 2 + 4 = 6 characters lead to the
  // value.
  std::size_t v = k + key.size() + 4;
  if (line[v] != '"') {
    // A bare value runs up to the next comma or brace, so "ok": true, gives true.
    std::size_t e = line.find_first_of(",}", v);
    return line.substr(v, e - v);
  }
  std::string out;
  for (std::size_t i = v + 1; i < line.size() && line[i] != '"'; ++i) {
    // Drops the backslash and keeps what follows, so an escaped quote does not end the string.
    if (line[i] == '\\') ++i;
    out += line[i];
  }
  return out;
}

// `line` stays text, as field() returns it, and is compared with std::to_string of the checked
// number. Both strings are empty for an accepted entry.
struct Recorded {
  bool ok;
  std::string line;     // the first error's line
  std::string message;  // the first error's message
};

TEST(CorpusVerdictsTest, EveryEntryAsTheSuccessorJudgesIt) {
  fs::path shared = fs::path(TESSERA_SOURCE_DIR) / ".." / "shared";
  fs::path corpus = shared / "corpus";
  fs::path verdicts = shared / "reference" / "parser-verdicts-shared-corpus.jsonl";
  if (!fs::is_directory(corpus) || !fs::exists(verdicts))
    GTEST_SKIP()
        << "the shared corpus or its recorded verdicts (../shared beside the checkout) are absent";

  // One file may hold several entries of one name, so each key keeps its verdicts in the order
  // recorded.
  std::map<std::pair<std::string, std::string>, std::vector<Recorded>> recorded;
  std::istringstream lines(read_file(verdicts));
  int recorded_count = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) continue;
    Recorded r{field(line, "ok") == "true", "", ""};
    // Searching from "errors" onwards takes the first error's line and message, not a field of the
    // entry itself.
    std::size_t errors = line.find("\"errors\"");
    if (errors != std::string::npos) {
      r.line = field(line, "line", errors);
      r.message = field(line, "message", errors);
    }
    recorded[{field(line, "file"), field(line, "entry")}].push_back(r);
    ++recorded_count;
  }

  std::vector<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(corpus)) {
    // The path relative to the corpus, with forward slashes, has to equal the recorded "file"
    // value, as it is half of the key.
    std::string rel = fs::relative(e.path(), corpus).generic_string();
    if (e.is_regular_file() && (rel.ends_with(".frm") || rel.ends_with(".par")))
      files.push_back(rel);
  }
  std::sort(files.begin(), files.end());

  int checked = 0, agree = 0, refused = 0;
  std::map<std::pair<std::string, std::string>, std::size_t> seen;
  for (const std::string& f : files) {
    for (const EntryVerdict& v :
         check_bytes(f, read_file(corpus / f), language::file_kind_for(f))) {
      ++checked;
      if (!v.ok()) ++refused;
      auto key = std::make_pair(v.file, v.entry);
      auto it = recorded.find(key);
      if (it == recorded.end()) {
        ADD_FAILURE() << "not in the recorded verdicts: " << f << " " << v.entry;
        continue;
      }
      // The n-th entry of a name meets the n-th verdict: a second one gets n = 1. The ASSERT must
      // come before the indexing, as surplus entries have no verdict.
      std::size_t n = seen[key]++;
      ASSERT_LT(n, it->second.size()) << f << " " << v.entry;
      const Recorded& r = it->second[n];
      // Two accepted entries agree at once. errors[0] is read only when both sides refused, and
      // later errors are not compared.
      bool same = r.ok == v.ok() && (r.ok || (r.message == v.errors[0].message() &&
                                              r.line == std::to_string(v.errors[0].line)));
      if (same)
        ++agree;
      else
        ADD_FAILURE() << f << " " << v.entry << ": recorded "
                      << (r.ok ? "OK" : r.line + ": " + r.message) << ", checked "
                      << (v.ok() ? "OK" : text_lines(v));
    }
  }
  // Catches recorded entries that the check never produced, which the loop cannot notice.
  EXPECT_EQ(checked, recorded_count);
  EXPECT_EQ(agree, recorded_count);
  std::cout << "corpus: " << checked << " entries in " << files.size() << " files, " << refused
            << " refused, " << agree << " as recorded\n";
}

}  // namespace
}  // namespace tessera::gallery
