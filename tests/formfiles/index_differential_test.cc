// The indexed form files against the straightforward lookups: the same
// collections, the same command lines, run both ways on virtual platforms,
// the indexed run also with input files read ahead by 1, 2 and many worker
// threads; every file left behind, every console byte and the exit code
// must agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/virtual_platform.h"
#include "run/tessera_main.h"
#include "support/e2e_harness.h"
#include "support/test_support.h"

namespace tessera {
namespace {

namespace fs = std::filesystem;

struct Outcome {
  int code = -1;
  std::string out, err;
  std::map<std::string, std::string> files;
};

// Worker threads of the indexed runs: none (every input file read in its
// turn), one, two and many.
const int kWorkerCounts[] = {0, 1, 2, 8};

Outcome run_on(VirtualPlatform& vp, const std::vector<std::string>& args, bool use_index,
               int workers = 0) {
  vp.out.clear();
  vp.err.clear();
  std::vector<std::string> argv{"tessera"};
  argv.insert(argv.end(), args.begin(), args.end());
  Outcome o;
  o.code = tessera_main(vp, argv, use_index, workers);
  o.out = vp.out;
  o.err = vp.err;
  for (const std::string& name : vp.file_names()) o.files[name] = vp.file(name);
  EXPECT_EQ(vp.open_files, 0);
  return o;
}

void expect_same(const Outcome& indexed, const Outcome& reference, const std::string& what) {
  EXPECT_EQ(indexed.code, reference.code) << what;
  EXPECT_EQ(indexed.out, reference.out) << what;
  EXPECT_EQ(indexed.err, reference.err) << what;
  std::vector<std::string> a, b;
  for (const auto& [name, bytes] : indexed.files) a.push_back(name);
  for (const auto& [name, bytes] : reference.files) b.push_back(name);
  ASSERT_EQ(a, b) << what;
  for (const auto& [name, bytes] : reference.files)
    EXPECT_TRUE(indexed.files.at(name) == bytes) << what << ": " << name << " differs";
}

// A seeded maker of awkward collections: few names (so they collide), the
// same formula in other layouts and with renamed variables, paren texts that
// differ in case and blanks, stray braces, comment blocks, par-mode oddities,
// bodies beyond the formula-text limit, more identifiers than slots, junk
// and unfinished entries at file ends, Ctrl-Z and CR LF.
class CollectionMaker {
 public:
  explicit CollectionMaker(unsigned seed) : rng_(seed) {}

  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  bool chance(int percent) { return pick(100) < percent; }

  std::string name() {
    static const char* const kNames[] = {"alpha",
                                         "Alpha",
                                         "ALPHA",
                                         "beta",
                                         "spiral",
                                         "Spiral",
                                         "vask",
                                         "vask3",
                                         "vaskx",
                                         "9lives",
                                         "$home",
                                         "comment",
                                         "Comment",
                                         "zeta",
                                         "averyveryverylongname1",
                                         "averyveryverylongname2",
                                         "a",
                                         "mandel"};
    return kNames[pick(static_cast<int>(std::size(kNames)))];
  }

  std::string paren() {
    static const char* const kParens[] = {"",           "",        " (XAXIS)", "(xaxis)",
                                          "( x axis )", "(YAXIS)", "(",        "(origin"};
    return kParens[pick(static_cast<int>(std::size(kParens)))];
  }

  // A body over variables; `names` renames them consistently.
  std::string body(int formula, const std::vector<std::string>& names) {
    std::string b;
    const std::string& c = names[0];
    const std::string& k = names[1];
    switch (formula % 9) {
      case 0: b = "  z = pixel, " + c + " = p1 :\n  z = sqr(z) + " + c + "\n  |z| <= 4\n"; break;
      case 1: b = "Z=Pixel, " + c + "=P1: Z=Sqr(Z)+" + c + "   ; another layout\n|Z| <= 4\n"; break;
      case 2: b = "  z = sqr(z) + " + c + " + " + c + "\n"; break;
      case 3: b = "  z = sqr(z) + " + c + " + " + k + "\n"; break;
      case 4:  // a comment holding a brace, a continuation
        b = "  ; } not the end\n  z = sqr(z)\\\n  + " + c + "\n";
        break;
      case 5: {  // beyond the formula-text limit; the variant differs after it
        b = "  z = pixel :\n";
        std::string line = "  z = z + " + c + "*1234567\n";
        while (b.size() < 8400) b += line;
        b += formula % 2 ? "  z = z + 1\n" : "  z = z - 1\n";
        break;
      }
      case 6: {  // more distinct identifiers than slots
        for (int i = 0; i < 262; ++i) b += "  v" + std::to_string(i) + c + " = " + k + "\n";
        break;
      }
      case 7:
        b = "";  // empty body
        break;
      default: b = "  x = 1.5e3, " + c + " = a<1&&b>2\n"; break;
    }
    return b;
  }

  std::vector<std::string> variables() {
    static const char* const kVars[] = {"c", "k", "w", "zz", "q7"};
    std::vector<std::string> v(std::begin(kVars), std::end(kVars));
    std::shuffle(v.begin(), v.end(), rng_);
    return v;
  }

  std::string closing() {
    static const char* const kClosings[] = {"}\n", "  }\n", "}  ; end\n", "} after { x }\n", "}"};
    return kClosings[pick(static_cast<int>(std::size(kClosings)))];
  }

  std::string entry(bool par) {
    std::string e;
    if (par) {
      static const char* const kPrefixes[] = {"frm:", "FRM:", "frm:", "Frm:"};
      e += kPrefixes[pick(4)];
    }
    e += name() + paren() + (chance(20) ? "\n{\n" : " {\n");
    e += body(pick(9), variables());
    e += closing();
    return e;
  }

  std::string junk(bool par) {
    switch (pick(12)) {
      case 0: return "{ stray opening line\n";
      case 1: return "} stray closing line\n";
      case 2: return "broken { z = 1 { z = 2 }\n";           // stray brace on the header line
      case 3: return "outer {\n  z = 1\ninner { z = 2 }\n";  // stray brace on a later line
      case 4: return "comment {\n  alpha { nested? }\n";
      case 5: return "comment { alpha { z = 1 } }\n";
      case 6: return par ? "frm:\nalpha { z = 1 }\n" : "; a comment line\n";
      case 7: return par ? "fr:alpha { z = 1 }\nfrm: alpha { z=1 }\n" : "(alpha) { z = 1 }\n";
      case 8: return par ? "alpha { reset=2004 type=formula }\n" : "name with blanks { z = 1 }\n";
      case 9: return "\n\n   \t\n";
      case 10: return "tail { z = 1\n";  // unfinished at a file's end: only kept last
      default: return "x;y { z = 1 }\n";
    }
  }

  std::string file(bool par) {
    std::string f;
    int n = 1 + pick(14);
    for (int i = 0; i < n; ++i) {
      if (chance(25)) {
        std::string j = junk(par);
        if (j.starts_with("tail")) continue;
        f += j;
      }
      f += entry(par);
    }
    if (chance(15)) f += junk(par);
    if (chance(10)) f += "tail { z = 1\n";
    if (chance(30)) {
      f = testing::crlf(f);
    }
    if (chance(5)) f.insert(f.size() / 2, 1, '\x1a');
    return f;
  }

  // A form file left by an earlier run or edited by hand.
  std::string form_file() {
    std::string f;
    int n = pick(6);
    for (int i = 0; i < n; ++i) f += "\r\n" + entry(false);
    if (chance(30)) f += "unfinished {\r\n z = 1\r\n";
    if (chance(20)) f += "junk } {\r\n";
    if (chance(15)) f += std::string("\x1a") + "hidden { z = 1 }\r\n";
    return f;
  }

  std::mt19937& rng() { return rng_; }

 private:
  std::mt19937 rng_;
};

struct Scenario {
  std::map<std::string, std::string> files;
  std::vector<std::vector<std::string>> runs;  // command lines, one run after another
};

Scenario make_scenario(unsigned seed) {
  CollectionMaker m(seed);
  Scenario s;
  std::vector<std::string> inputs;
  int n = 1 + m.pick(5);
  for (int i = 0; i < n; ++i) {
    bool par = m.chance(30);
    std::string name = "in" + std::to_string(i) + (par ? ".par" : ".frm");
    if (m.chance(10)) name = "!a.frm";  // entries keep their tag lines
    s.files[name] = m.file(par);
    inputs.push_back(name);
  }
  static const char* const kExisting[] = {"_a.frm",   "_a_dup.frm", "_s.frm",  "_vk.frm",
                                          "_chr.frm", "_extra.frm", "_num.frm"};
  for (const char* f : kExisting)
    if (m.chance(25)) s.files[f] = m.form_file();

  for (int r = 0; r < 2; ++r) {
    std::vector<std::string> args = inputs;
    std::shuffle(args.begin(), args.end(), m.rng());
    if (m.chance(40)) args.push_back(args.front());  // an input given twice
    if (m.chance(30)) args.push_back("/h");
    if (m.chance(20)) args.push_back("/s");
    if (m.chance(15)) args.push_back("/a");
    s.runs.push_back(args);
  }
  return s;
}

TEST(IndexDifferential, SeededCollections) {
  for (unsigned seed = 1; seed <= 400; ++seed) {
    Scenario s = make_scenario(seed);
    VirtualPlatform reference;
    for (const auto& [name, bytes] : s.files) reference.set_file(name, bytes);
    std::vector<Outcome> expected;
    for (const auto& args : s.runs) expected.push_back(run_on(reference, args, false));
    for (int workers : kWorkerCounts) {
      VirtualPlatform indexed;
      for (const auto& [name, bytes] : s.files) indexed.set_file(name, bytes);
      for (std::size_t r = 0; r < s.runs.size(); ++r) {
        std::string what = "seed " + std::to_string(seed) + " run " + std::to_string(r + 1) + ", " +
                           std::to_string(workers) + " workers";
        expect_same(run_on(indexed, s.runs[r], true, workers), expected[r], what);
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
}

// Names that agree in their first 18 characters, formulas that agree on the
// first 8190 characters of formula text, a form file ending in junk that the
// appended entries must be read after.
TEST(IndexDifferential, HandPickedEdges) {
  const std::string long_a(8300, 'a');
  struct Case {
    const char* what;
    std::map<std::string, std::string> files;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"cut names",
       {{"x.frm",
         "abcdefghijklmnopqrX { z=1 }\nabcdefghijklmnopqrY { z=1 }\n"
         "abcdefghijklmnopqrZ { z=2 }\n"}},
       {"x.frm", "/h"}},
      {"cut formula texts",
       {{"x.frm", "long {\n" + long_a + "b\n}\nlong {\n" + long_a + "c\n}\n"}},
       {"x.frm"}},
      {"form file ending in an unfinished entry",
       {{"_a.frm", "\r\nalpha { z=1 }\r\nalmost {\r\n z = 2\r\n"},
        {"x.frm", "alpha { z=2 }\nalmost { z=2 }\nalpha { z=2 }\nalmost { z=2 }\n"}},
       {"x.frm", "x.frm", "/h"}},
      {"form file holding a Ctrl-Z",
       {{"_a.frm", std::string("\r\nalpha { z=1 }\r\n\x1a") + "alpha { z=2 }\r\n"},
        {"x.frm", "alpha { z=2 }\nalpha { z=1 }\n"}},
       {"x.frm"}},
      {"comment blocks in a form file",
       {{"_c.frm", "comment { z=1 }\r\ncomment { z=2 }\r\n"},
        {"x.frm", "comment { z=1 }\ncomment2 { z=1 }\nComment (x) { z=3 }\n"}},
       {"x.frm", "/h"}},
      // Filed with its tag line, a formula text one character short of the
      // limit reads back from the form file with the tag's line end as a
      // final comma; the second input's text is exactly that.
      {"tag line at the formula text limit",
       {{"_e.frm", "\r\nedge { z=1 }\r\n"},
        {"_e_dup.frm", "\r\nedge { z=2 }\r\n"},
        {"x.frm", "edge {\n" + std::string(8189, 'a') + "}\n"},
        {"y.frm", "edge {\n" + std::string(8189, 'a') + ",\nmore\n}\n"}},
       {"x.frm", "y.frm", "/h"}},
      // More than one batch holds for a form file goes out before the batch
      // ends, with later lookups in the same input file finding it.
      {"one input file filing more than a batch holds into one form file",
       {{"x.frm",
         [] {
           std::string f;
           for (int i = 0; i < 1400; ++i)
             f += "a" + std::to_string(i % 900) + " {\n  z = pixel:\n  z = z*z + " +
                  std::to_string(i % 3) + std::string(200, ' ') + "\n  |z| < 4\n}\n";
           return f;
         }()}},
       {"x.frm", "/h"}},
      {"renamed variables and paren texts",
       {{"x.frm",
         "s(XAXIS) { z=pixel, c=p1: z=sqr(z)+c }\n"
         "S ( x axis ) {\n  Z = PIXEL, K = P1 :\n  Z = SQR(Z) + K\n}\n"
         "s(XAXIS) { z=pixel, c=p1: z=sqr(z)+c+k }\n"
         "s(xaxis) { z=pixel, q=p1: z=sqr(z)+q+w }\n"}},
       {"x.frm", "/h"}},
  };
  for (const Case& c : cases) {
    for (int workers : kWorkerCounts) {
      VirtualPlatform indexed, reference;
      for (const auto& [name, bytes] : c.files) {
        indexed.set_file(name, bytes);
        reference.set_file(name, bytes);
      }
      for (int r = 0; r < 2; ++r)
        expect_same(run_on(indexed, c.args, true, workers), run_on(reference, c.args, false),
                    std::string(c.what) + " run " + std::to_string(r + 1) + ", " +
                        std::to_string(workers) + " workers");
    }
  }
}

// A form file that someone else extends while the run files: right after
// the progress line of the given text is shown.
struct MeddlingPlatform : VirtualPlatform {
  explicit MeddlingPlatform(std::string when) : when(std::move(when)) {}
  std::string when;
  bool meddled = false;
  // Time enough passes between two progress lines for each to be shown.
  std::int64_t monotonic_ms() override { return ticks += kProgressIntervalMs; }
  std::int64_t ticks = 0;
  bool console_write(ConsoleStream stream, const char* buf, std::size_t n) override {
    // The progress line goes out through the console at every entry when
    // standard error is a terminal: the moment before that entry is looked
    // up.
    if (!meddled && std::string_view(buf, n).find(when) != std::string::npos) {
      meddled = true;
      // Written in place, as another program appending to it would.
      std::unique_ptr<File> f = open("_a.frm", OpenMode::append_read);
      const std::string more = "\r\nalpha { z=3 }\r\n";
      EXPECT_TRUE(f && f->write(more.data(), more.size()) && f->close());
    }
    return VirtualPlatform::console_write(stream, buf, n);
  }
};

// Another program appends to a form file while an input file that only
// looks that form file up is filed: the next input file's lookups see what
// it wrote, as the straightforward lookups do.
TEST(IndexDifferential, FormFileChangedBetweenInputFiles) {
  const std::vector<std::string> args = {"x.frm", "y.frm", "/h"};
  const std::string when = "x.frm. Total entries = 2;";
  MeddlingPlatform reference(when);
  reference.terminal = true;
  reference.set_file("_a.frm", "\r\nalpha { z=1 }\r\n");
  reference.set_file("x.frm", "alpha { z=1 }\nbeta { z=1 }\n");
  reference.set_file("y.frm", "alpha { z=3 }\nalpha { z=4 }\n");
  const Outcome expected = run_on(reference, args, false);
  EXPECT_TRUE(reference.meddled);
  // The entry that the other program wrote is found: y's first is skipped.
  EXPECT_NE(reference.file("tessera.log")
                .find("Y.FRM\r\n                     alpha    "
                      "  SKIPPED See: _a.frm"),
            std::string::npos)
      << reference.file("tessera.log");
  for (int workers : kWorkerCounts) {
    MeddlingPlatform indexed(when);
    indexed.terminal = true;
    indexed.set_file("_a.frm", "\r\nalpha { z=1 }\r\n");
    indexed.set_file("x.frm", "alpha { z=1 }\nbeta { z=1 }\n");
    indexed.set_file("y.frm", "alpha { z=3 }\nalpha { z=4 }\n");
    expect_same(run_on(indexed, args, true, workers), expected,
                "meddled, " + std::to_string(workers) + " workers");
    EXPECT_TRUE(indexed.meddled);
  }
}

// Another program appends to a form file while the run has entries for it
// in hand: what it wrote is kept, the run's entries follow it, and the
// next input file's lookups see it. (The straightforward run writes each
// entry at once, so there its entries and the other program's stand in
// another order; the entries themselves and every count agree.)
TEST(IndexDifferential, FormFileChangedWhileFilingIntoIt) {
  const std::vector<std::string> args = {"x.frm", "y.frm", "/h"};
  const std::string when = "x.frm. Total entries = 2;";
  auto lay_out = [](VirtualPlatform& vp) {
    vp.terminal = true;
    vp.set_file("x.frm", "alpha { z=1 }\nalpha2 { z=2 }\n");
    vp.set_file("y.frm", "alpha { z=3 }\n");
  };
  MeddlingPlatform reference(when);
  lay_out(reference);
  const Outcome expected = run_on(reference, args, false);
  for (int workers : kWorkerCounts) {
    const std::string what = std::to_string(workers) + " workers";
    MeddlingPlatform indexed(when);
    lay_out(indexed);
    const Outcome got = run_on(indexed, args, true, workers);
    EXPECT_TRUE(indexed.meddled) << what;
    EXPECT_EQ(got.code, 0) << what;
    EXPECT_EQ(got.out, expected.out) << what;  // y.frm's entry was skipped
    EXPECT_EQ(got.files.at("tessera.log"), expected.files.at("tessera.log")) << what;
    const std::string sorted = got.files.at("_a.frm");
    EXPECT_EQ(sorted, testing::crlf("\n\nalpha { z=3 }\n\n"
                                    "\nalpha { z=1 \n  ;SOURCE: x.frm\n}\n\n"
                                    "\nalpha2 { z=2 \n  ;SOURCE: x.frm\n}\n\n"))
        << what;
    EXPECT_FALSE(got.files.count("_a_dup.frm")) << what;
  }
}

TEST(IndexDifferential, Corpus) {
  const std::string dir = testing::corpus_dir();
  if (dir.empty())
    GTEST_SKIP() << "the shared corpus (../shared/corpus beside the checkout) is absent";
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    std::string ext = e.path().extension().string();
    if (ext == ".frm" || ext == ".par" || ext == ".FRM" || ext == ".PAR")
      names.push_back(e.path().string());
  }
  std::sort(names.begin(), names.end());
  VirtualPlatform indexed, reference;
  std::vector<std::string> args;
  for (const std::string& path : names) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string name = "corpus/" + fs::relative(path, dir).string();
    indexed.set_file(name, bytes);
    reference.set_file(name, bytes);
    args.push_back(name);
  }
  args.push_back("/h");
  args.push_back("/s");
  const Outcome expected = run_on(reference, args, false);
  for (int workers : kWorkerCounts) {
    VirtualPlatform ahead;
    for (const std::string& name : indexed.file_names()) ahead.set_file(name, indexed.file(name));
    Outcome a = run_on(ahead, args, true, workers);
    EXPECT_GT(a.files.size(), names.size() + 20) << a.out << a.err.substr(0, 2000);
    expect_same(a, expected, "corpus, " + std::to_string(workers) + " workers");
  }
}

}  // namespace
}  // namespace tessera
