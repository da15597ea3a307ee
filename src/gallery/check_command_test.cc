/*
 * Runs the check command against a virtual platform and compares its exit code, standard output
 * and standard error byte for byte. Most tests set up files and directories in memory, call the
 * check helper, which goes through check_command as a real run does, and look at the Outcome.
 * Failures are injected by naming a kind of platform call and which one of them is to fail. Where
 * a test needs a second run with other conditions, it builds a second platform, so that files,
 * output and injected failures of the first do not leak into it.
 */
#include "gallery/check_command.h"

#include <gtest/gtest.h>

#include "gallery/command.h"
#include "platform/virtual_platform.h"
#include "site/inputs.h"

namespace tessera::gallery {
namespace {

const char kGood[] =
    "; formulas\n"
    "Mandel (XAXIS) { z = 0: z = z*z + pixel, |z| < 4 }\n"
    "comment { not a formula }\n"
    "Broken {\n"
    "  z = pixel:\n"
    "  z = z* + 1\n"
    "  (z\n"
    "}\n";

// In a parameter file only the entries marked "frm:" are formulas, so Picture gets no verdict. The
// lines end in CR LF, which must not upset the line numbers, and the name in the last entry holds
// a lone byte 0xE9 that is not valid UTF-8.
const char kPar[] =
    "Picture { type=formula formulafile=x.frm formulaname=Lake }\r\n"
    "frm:Lake { z = pixel: z = sqr(z) + p1, |z| <= 4 }\r\n"
    "frm:Caf\xe9 { z = 1 = 2 }\r\n";

// The output fields are copies of what the platform has collected by the end of the run.
struct Outcome {
  int code;
  std::string out, err;
};

Outcome check(VirtualPlatform& p, const std::vector<std::string>& args) {
  int code = check_command(p, args);
  return {code, p.out, p.err};
}

TEST(CheckCommandTest, TextReportsEveryEntryAndATotal) {
  VirtualPlatform p;
  p.set_file("good.frm", kGood);
  p.set_file("lakes.par", kPar);
  Outcome r = check(p, {"good.frm", "lakes.par"});
  EXPECT_EQ(r.code, 1);
  // Columns count from 1: in "  z = z* + 1" the + where an argument was due is the 10th character.
  // "  (z" has 4 characters, so the missing parenthesis is reported at column 5, just past the
  // end. In the last entry the second = is at column 18, with "frm:" counted. Broken has two lines
  // but is one of the "2 with errors".
  EXPECT_EQ(r.out,
            "good.frm:2: Mandel: OK\n"
            "good.frm:6:10: Broken: Should be an Argument\n"
            "good.frm:7:5: Broken: Need more ')'\n"
            "lakes.par:2: Lake: OK\n"
            "lakes.par:3:18: Caf\\xE9: Only variables are allowed to the left of assignment\n"
            "4 formulas in 2 files: 2 OK, 2 with errors\n");
  // Errors in formulas are results and belong to standard output; standard error is for paths that
  // could not be checked.
  EXPECT_EQ(r.err, "");
}

TEST(CheckCommandTest, JsonIsOneArray) {
  VirtualPlatform p;
  p.set_file("good.frm", kGood);
  p.set_file("lakes.par", kPar);
  Outcome r = check(p, {"--format", "json", "good.frm", "lakes.par"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out,
            "[\n"
            "{\"file\": \"good.frm\", \"entry\": \"Mandel\", \"ok\": true, \"errors\": []},\n"
            "{\"file\": \"good.frm\", \"entry\": \"Broken\", \"ok\": false, \"errors\": ["
            "{\"line\": 6, \"column\": 10, \"message\": \"Should be an Argument\"}, "
            "{\"line\": 7, \"column\": 5, \"message\": \"Need more ')'\"}]},\n"
            "{\"file\": \"lakes.par\", \"entry\": \"Lake\", \"ok\": true, \"errors\": []},\n"
            "{\"file\": \"lakes.par\", \"entry\": \"Caf\\u00e9\", \"ok\": false, \"errors\": ["
            "{\"line\": 3, \"column\": 18, \"message\": "
            "\"Only variables are allowed to the left of assignment\"}]}\n"
            "]\n");
}

TEST(CheckCommandTest, AllGoodEndsWithZero) {
  VirtualPlatform p;
  p.set_file("a.frm", "a { z = pixel }\nb { z = 1 }\n");
  Outcome r = check(p, {"a.frm"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "a.frm:1: a: OK\na.frm:2: b: OK\n2 formulas in 1 file: 2 OK, 0 with errors\n");
  VirtualPlatform q;
  q.set_file("empty.frm", "; nothing here\n");
  // A file that is read but holds no entry is not a failure, and the JSON must still be a
  // complete, empty array. This also covers the option written as one word with =.
  Outcome e = check(q, {"--format=json", "empty.frm"});
  EXPECT_EQ(e.code, 0);
  EXPECT_EQ(e.out, "[]\n");
}

TEST(CheckCommandTest, AFileThatCannotBeReadIsReportedAndTheRestChecked) {
  VirtualPlatform p;
  p.set_file("a.frm", "a { z }\n");
  p.directories.insert("dir.frm");
  Outcome r = check(p, {"missing.frm", "a.frm"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "tessera-gallery: missing.frm: No such file or directory\n");
  // The total counts only files that were read, so missing.frm shows up after the semicolon and
  // not among the "1 file".
  EXPECT_EQ(r.out,
            "a.frm:1: a: OK\n"
            "1 formula in 1 file: 1 OK, 0 with errors; 1 file could not be read\n");
  VirtualPlatform q;
  q.set_file("a.frm", "a { z }\n");
  // Opening succeeds and the first read fails, which takes the other error path of check_file. The
  // array stays well formed; only standard error and the exit code tell of the failure.
  q.fail_only = Call::read;
  q.fail_at = 1;
  Outcome f = check(q, {"--format", "json", "a.frm"});
  EXPECT_EQ(f.code, 1);
  EXPECT_EQ(f.err, "tessera-gallery: a.frm: Input/output error\n");
  EXPECT_EQ(f.out, "[]\n");
}

TEST(CheckCommandTest, ADirectoryMeansItsEntryFilesAtEveryDepth) {
  VirtualPlatform p;
  p.directories.insert("coll");
  p.directories.insert("coll/sub");
  p.directories.insert("coll/sub/kept");
  p.set_file("coll/b.frm", "b { z }\n");
  p.set_file("coll/A.PAR", "frm:a { z }\n");
  p.set_file("coll/notes.txt", "x { z }\n");
  p.set_file("coll/.hidden.frm", "h { z }\n");
  p.set_file("coll/sub/deep.frm", "d { z }\n");
  p.set_file("coll/sub/kept/_k.frm", "k { z }\n");
  p.set_file("coll/sub/kept/reconstr.frm", "k { z }\n");
  Outcome r = check(p, {"coll"});
  EXPECT_EQ(r.code, 0);
  // The text file, the hidden file and reconstr.frm are passed over. The suffix counts in either
  // case: A.PAR is read as a parameter file, so its "frm:a" is reported as a. Files of a directory
  // come before those of its subdirectories.
  EXPECT_EQ(r.out,
            "coll/A.PAR:1: a: OK\n"
            "coll/b.frm:1: b: OK\n"
            "coll/sub/deep.frm:1: d: OK\n"
            "coll/sub/kept/_k.frm:1: k: OK\n"
            "4 formulas in 4 files: 4 OK, 0 with errors\n");
  EXPECT_EQ(r.err, "");
}

// check reads the files that site and same read, at every depth: a
// collection's form files (not reconstr.frm nor an input left beside them),
// and elsewhere the formula and parameter files.
TEST(CheckCommandTest, ChecksTheFilesTheSiteShows) {
  VirtualPlatform p;
  for (const char* d : {"top", "top/coll", "top/down", "top/down/sub"}) p.directories.insert(d);
  // Every file holds one good entry named e, so each file checked leaves exactly one line ending
  // in ": e: OK". The .par file needs the "frm:" prefix, or its entry would not count as a
  // formula.
  for (const char* f : {"top/coll/_a.frm", "top/coll/_b_dup.frm", "top/coll/_extra.frm",
                        "top/coll/reconstr.frm", "top/coll/input.frm", "top/down/x.frm",
                        "top/down/reconstr.frm", "top/down/sub/y.par", "top/one.frm"})
    p.set_file(f, std::string(std::string_view(f).ends_with(".par") ? "frm:" : "") + "e { z }\n");
  Outcome r = check(p, {"top", "top/coll/reconstr.frm"});
  std::vector<std::string> checked;
  for (std::size_t at = 0; (at = r.out.find(": e: OK\n", at)) != std::string::npos; ++at) {
    // Cuts the path out of each report line. On the first line rfind finds no line break and
    // returns npos, and adding 1 wraps to 0, the start of the text. For "top/one.frm:1: e: OK" the
    // match is at 13 and the first colon at 11, which leaves "top/one.frm".
    const std::size_t begin = r.out.rfind('\n', at) + 1;
    checked.push_back(r.out.substr(begin, r.out.find(':', begin) - begin));
  }
  std::vector<std::string> shown;
  for (const site::InputFile& f :
       site::collect_inputs(p, {"top", "top/coll/reconstr.frm"}, [](auto&, auto&) {}))
    shown.push_back(f.path);
  // Comparing with collect_inputs catches the two commands drifting apart; the fixed list below
  // catches both changing together.
  EXPECT_EQ(checked, shown);
  // reconstr.frm is passed over while walking a directory, yet it is read when named as an
  // argument, hence its place at the end. input.frm is left out because its directory holds a
  // collection's form files.
  EXPECT_EQ(checked,
            (std::vector<std::string>{"top/one.frm", "top/coll/_a.frm", "top/coll/_b_dup.frm",
                                      "top/coll/_extra.frm", "top/down/x.frm", "top/down/sub/y.par",
                                      "top/coll/reconstr.frm"}));
}

// A path that is not there or a directory with nothing to read is named
// and makes the exit code 1; the other paths are still checked.
TEST(CheckCommandTest, APathWithNothingToReadIsNamedAndFails) {
  VirtualPlatform p;
  p.directories.insert("empty");
  p.directories.insert("empty/sub");
  p.set_file("empty/notes.txt", "x { z }\n");
  p.set_file("empty/sub/reconstr.frm", "x { z }\n");
  p.set_file("a.frm", "a { z }\n");
  Outcome r = check(p, {"empty", "a.frm", "gone"});
  EXPECT_EQ(r.code, 1);
  // The unreadable file comes before the empty directory in the total, whatever the order of the
  // arguments.
  EXPECT_EQ(r.out,
            "a.frm:1: a: OK\n"
            "1 formula in 1 file: 1 OK, 0 with errors; 1 file could not be read; 1 directory "
            "holds no .frm or .par file\n");
  // Only the directory given is named, not its subdirectory empty/sub, which has nothing to read
  // either.
  EXPECT_EQ(r.err,
            "tessera-gallery: empty: no .frm or .par file in it or below it\n"
            "tessera-gallery: gone: " +
                p.error_text(ENOENT) + "\n");
}

// The bytes of a binary file named .frm reach the terminal only as text.
TEST(CheckCommandTest, NoByteOfAFileIsWrittenRaw) {
  VirtualPlatform p;
  p.set_file("\x1b[2J.frm", "\x1b[1mx\x07\x9b\x01 { z }\n\xc3\xa9t\xc3\xa9 { z }\n");
  Outcome r = check(p, {"\x1b[2J.frm"});
  // The stray 0x9B is shown as its code, while the same range of bytes inside valid UTF-8, as in
  // the second name, passes through unchanged.
  EXPECT_EQ(r.out,
            "\\x1B[2J.frm:1: \\x1B[1mx\\x07\\x9B\\x01: OK\n"
            "\\x1B[2J.frm:2: \xc3\xa9t\xc3\xa9: OK\n"
            "2 formulas in 1 file: 2 OK, 0 with errors\n");
}

TEST(CheckCommandTest, NothingIsWritten) {
  VirtualPlatform p;
  p.set_file("good.frm", kGood);
  check(p, {"good.frm"});
  EXPECT_EQ(p.file_names(), std::vector<std::string>{"good.frm"});
  // Report output goes through calls of the console kind, so this count covers writes to files
  // alone.
  EXPECT_EQ(p.calls_by_kind[std::size_t(Call::write)], 0);
}

TEST(CheckCommandTest, OutputThatCannotBeWrittenEndsTheRun) {
  VirtualPlatform p;
  p.set_file("a.frm", "a { z }\n");
  p.fail_only = Call::console;
  p.fail_at = 1;
  // Report throws whether the failure shows at a write or only at the final flush, so the test
  // holds in both cases.
  EXPECT_THROW(check(p, {"a.frm"}), OutputError);
}

TEST(CheckCommandTest, BadUsage) {
  EXPECT_THROW(parse_check_arguments({}), UsageError);
  EXPECT_THROW(parse_check_arguments({"--format"}), UsageError);
  EXPECT_THROW(parse_check_arguments({"--format", "xml", "a.frm"}), UsageError);
  EXPECT_THROW(parse_check_arguments({"--verbose", "a.frm"}), UsageError);
  // The json here is the option's value, not a path, so nothing is left to check.
  EXPECT_THROW(parse_check_arguments({"--format", "json"}), UsageError);
  // Options may follow paths, and after "--" even a word that starts with dashes is a path.
  CheckOptions o = parse_check_arguments({"a.frm", "--format=json", "--", "--odd.frm"});
  EXPECT_EQ(o.format, CheckFormat::json);
  EXPECT_EQ(o.paths, (std::vector<std::string>{"a.frm", "--odd.frm"}));
}

// A shared file can hold escape sequences in names and in its own name:
// shown as their codes they cannot rewrite the report on a terminal.
TEST(CheckCommandTest, ControlBytesOfNamesAreShownAsTheirCodes) {
  VirtualPlatform p;
  p.directories.insert("coll");
  p.set_file("coll/\x1b[2Jx.frm", "Ok\x1b[1A\x1b[2K { z = pixel }\nBad\x07 { z = z* }\n");
  Outcome r = check(p, {"coll", "coll/gone\x1b[8m.frm"});
  // The column counts the bytes of the file, not the characters shown: the 0x07 in the second name
  // is one column though it prints as four characters, which puts the closing brace at column 15.
  EXPECT_EQ(r.out,
            "coll/\\x1B[2Jx.frm:1: Ok\\x1B[1A\\x1B[2K: OK\n"
            "coll/\\x1B[2Jx.frm:2:15: Bad\\x07: Should be an Argument\n"
            "2 formulas in 1 file: 1 OK, 1 with errors; 1 file could not be read\n");
  EXPECT_EQ(r.err, "tessera-gallery: coll/gone\\x1B[8m.frm: No such file or directory\n");
}

// A platform that notes whether a collection was held while the report was
// written: a report held up by a slow reader must not keep tessera out.
class WatchedPlatform : public VirtualPlatform {
 public:
  bool console_write(ConsoleStream stream, const char* buf, std::size_t n) override {
    // The flag stays set once raised, so a single write under a hold anywhere in the run is enough
    // to fail the test.
    if (!shared_holds.empty()) held_while_writing = true;
    return VirtualPlatform::console_write(stream, buf, n);
  }
  bool held_while_writing = false;
};

// tessera at work in the collection: the check waits for it, says so once,
// and reads the collection as tessera left it; it holds each directory only
// while it reads it, never while it writes its report.
TEST(CheckCommandTest, ACollectionIsReadAsTesseraLeavesIt) {
  WatchedPlatform p;
  p.directories.insert("coll");
  p.directories.insert("other");
  p.set_file("coll/_a.frm", "a1 { z = pixel }\n");
  p.set_file("other/b.frm", "b1 { z = pixel }\n");
  p.busy_directories = {"coll", "other"};
  std::vector<std::string> waited;
  // Plays tessera finishing its work: the file is rewritten during the wait and the directory is
  // then freed, which lets the wait end. The report must name sorted, not a1 or b1; the old names
  // would show that a file was read before its hold was had.
  p.on_lock_wait = [&](const std::string& dir) {
    waited.push_back(dir);
    p.set_file(dir == "coll" ? "coll/_a.frm" : "other/b.frm", "sorted { z = pixel }\n");
    p.busy_directories.erase(dir);
  };
  int code = check_command(p, {"coll", "other/b.frm"});
  EXPECT_EQ(code, 0);
  // For a file named directly, the directory it lies in is held too. Both were waited for, but the
  // notice below appears only for the first.
  EXPECT_EQ(waited, (std::vector<std::string>{"coll", "other"}));
  EXPECT_EQ(p.err, "tessera-gallery: tessera is at work in coll; waiting until it has ended\n");
  EXPECT_EQ(p.out,
            "coll/_a.frm:1: sorted: OK\n"
            "other/b.frm:1: sorted: OK\n"
            "2 formulas in 2 files: 2 OK, 0 with errors\n");
  EXPECT_FALSE(p.held_while_writing);
  EXPECT_TRUE(p.shared_holds.empty());
  // Where no lock can be had (tessera could not have it either), the files
  // are read all the same.
  WatchedPlatform q;
  q.set_file("a.frm", "a { z }\n");
  q.fail_only = Call::lock;
  q.fail_at = 1;
  EXPECT_EQ(check_command(q, {"a.frm"}), 0);
  EXPECT_EQ(q.out, "a.frm:1: a: OK\n1 formula in 1 file: 1 OK, 0 with errors\n");
}

// A file far larger than its entries is read in pieces, never whole.
TEST(CheckCommandTest, AFileIsReadInPieces) {
  VirtualPlatform p;
  std::string bytes;
  // Comes to 136,890 bytes, as each entry is 41 characters plus its name.
  for (int i = 0; i < 3000; ++i)
    bytes += "e" + std::to_string(i) + " { z = pixel: z = z*z + pixel, |z| < 4 }\n";
  p.set_file("big.frm", bytes);
  EXPECT_EQ(check_command(p, {"big.frm"}), 0);
  // Reading the file whole would take one call for the data and one to see the end, so more than 2
  // shows that it came in pieces.
  EXPECT_GT(p.calls_by_kind[std::size_t(Call::read)], 2);
  EXPECT_TRUE(p.out.ends_with("3000 formulas in 1 file: 3000 OK, 0 with errors\n"));
}

TEST(CheckCommandTest, JsonStrings) {
  EXPECT_EQ(json_string("a\"b\\c"), "\"a\\\"b\\\\c\"");
  // The tab gets no short form such as \t. 0x7F and 0x80 lie on either side of the ASCII limit,
  // and both must be escaped.
  EXPECT_EQ(json_string("\t\x1a\x7f\x80\xff"), "\"\\u0009\\u001a\\u007f\\u0080\\u00ff\"");
}

}  // namespace
}  // namespace tessera::gallery
