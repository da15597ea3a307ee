/*
 * Checks which files a path gives, in what order, and what is reported when it gives none. One
 * test classifies bare names; the others walk a small tree on the virtual platform, most of them
 * through a helper that turns files and reports into one text to compare. Failures are injected
 * into the platform's listing calls, and a log shared by the hold and read callbacks shows how
 * locking and reading interleave.
 */
#include "site/collection_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/virtual_platform.h"

namespace tessera::site {
namespace {

// Comparing roles as words makes a failed expectation readable.
std::string role_name(FileRole role) {
  switch (role) {
    case FileRole::main: return "main";
    case FileRole::twin: return "twin";
    case FileRole::extra: return "extra";
    case FileRole::given: return "given";
  }
  // Reached only by a value outside the four enumerators; the switch has no default.
  return "?";
}

TEST(CollectionFiles, TheFormFilesAreKnownByTheirNames) {
  // The near misses mark the edges of the rule: capitals do not match, vk stops at 9, "_dup.frm"
  // has no stem before its suffix, and only one "_dup" is taken off, so "_a_dup_dup.frm" leaves
  // "a_dup", which is no stem.
  struct Case {
    const char* name;
    FileRole role;
  } cases[] = {
      {"_a.frm", FileRole::main},        {"_vk9.frm", FileRole::main},
      {"_chr_dup.frm", FileRole::twin},  {"_num_dup.frm", FileRole::twin},
      {"_extra.frm", FileRole::extra},   {"_A.frm", FileRole::given},
      {"_a.FRM", FileRole::given},       {"_vk10.frm", FileRole::given},
      {"_dup.frm", FileRole::given},     {"_a_dup_dup.frm", FileRole::given},
      {"_mine.frm", FileRole::given},    {"a.frm", FileRole::given},
      {"reconstr.frm", FileRole::given},
  };
  for (const Case& c : cases) EXPECT_EQ(role_name(role_of(c.name)), role_name(c.role)) << c.name;
}

// A tree of a user's formula folders: a collection, a folder of downloads
// with a collection below it, hidden things and files that are no input.
class CollectionTree : public ::testing::Test {
 protected:
  // f/coll mixes form files with names that must be ignored beside them, while f/down has only
  // ordinary names, so both selection rules are met in one walk. f/none holds nothing to read.
  void SetUp() override {
    for (const char* d : {"f", "f/coll", "f/coll/old", "f/down", "f/down/zz", "f/.git", "f/none"})
      vp.directories.insert(d);
    for (const char* name :
         {"f/coll/_a.frm", "f/coll/_a_dup.frm", "f/coll/_extra.frm", "f/coll/_mine.frm",
          "f/coll/reconstr.frm", "f/coll/in.frm", "f/coll/views.par", "f/coll/old/x.frm",
          "f/down/b.PAR", "f/down/a.frm", "f/down/RECONSTR.FRM", "f/down/read.me",
          "f/down/.hidden.frm", "f/down/zz/_z.frm", "f/.git/c.frm", "f/none/notes.txt"})
      vp.set_file(name, "x { z }\n");
  }

  // The files found for the paths as "PATH (ROLE)", and every report.
  std::string found(const std::vector<std::string>& paths, std::vector<bool>* results = nullptr) {
    std::vector<InputFile> files;
    std::string s;
    // Reports are written at once and files only after the last path, so in the result every "! "
    // line comes before the files, whatever order they arose in.
    const PathReport report = [&](const std::string& path, const std::string& why,
                                  PathFault fault) {
      s += "! " + path + ": " + why + (fault == PathFault::empty ? " (empty)" : "") + "\n";
    };
    // All paths append to the same list, as they do for a caller with several arguments.
    for (const std::string& p : paths) {
      const bool ok = add_entry_files(vp, p, files, report);
      if (results) results->push_back(ok);
    }
    for (const InputFile& f : files) s += f.path + " " + f.name + " (" + role_name(f.role) + ")\n";
    return s;
  }

  VirtualPlatform vp;
};

// f/coll/old lies below a collection but is judged by its own names, so x.frm is taken although
// in.frm beside the form files is not. RECONSTR.FRM is left out in capitals too. f/none adds
// nothing and is not reported, because the path given, f, did yield files.
TEST_F(CollectionTree, EachDirectoryAtEveryDepthGivesItsEntryFiles) {
  EXPECT_EQ(found({"f"}),
            "f/coll/_a.frm _a.frm (main)\n"
            "f/coll/_a_dup.frm _a_dup.frm (twin)\n"
            "f/coll/_extra.frm _extra.frm (extra)\n"
            "f/coll/old/x.frm x.frm (given)\n"
            "f/down/a.frm a.frm (given)\n"
            "f/down/b.PAR b.PAR (given)\n"
            "f/down/zz/_z.frm _z.frm (main)\n");
  EXPECT_EQ(found({"f/coll"}),
            "f/coll/_a.frm _a.frm (main)\n"
            "f/coll/_a_dup.frm _a_dup.frm (twin)\n"
            "f/coll/_extra.frm _extra.frm (extra)\n"
            "f/coll/old/x.frm x.frm (given)\n");
}

// A named file skips the selection by name, but its role is still worked out: _a.frm comes out as
// main.
TEST_F(CollectionTree, AFileNamedIsReadWhateverItsName) {
  EXPECT_EQ(found({"f/coll/reconstr.frm", "f/down/read.me", "f/coll/_a.frm"}),
            "f/coll/reconstr.frm reconstr.frm (given)\n"
            "f/down/read.me read.me (given)\n"
            "f/coll/_a.frm _a.frm (main)\n");
}

// f/.git is passed over when f is walked, yet naming it directly reads it. A missing path gets the
// system's reason, a directory without entries the fixed text, and neither stops the paths after
// it.
TEST_F(CollectionTree, APathWithNothingToReadIsReported) {
  std::vector<bool> results;
  EXPECT_EQ(found({"f/none", "gone.frm", "f/.git", "f/down/zz"}, &results),
            "! f/none: no .frm or .par file in it or below it (empty)\n"
            "! gone.frm: " +
                vp.error_text(ENOENT) +
                "\n"
                "f/.git/c.frm c.frm (given)\n"
                "f/down/zz/_z.frm _z.frm (main)\n");
  EXPECT_EQ(results, (std::vector<bool>{false, false, true, true}));
}

// The third listing call has already returned f/coll's file names when the fourth fails. None of
// them may show up, since a directory counts only when both of its lists are complete, and
// f/coll/old is not visited either.
TEST_F(CollectionTree, ASubdirectoryThatCannotBeListedIsReportedAndPassedOver) {
  vp.fail_only = Call::list;
  vp.fail_at = 4;  // f: files, subdirectories; f/coll: files, subdirectories
  vp.failure_errno = EACCES;
  std::vector<bool> results;
  EXPECT_EQ(found({"f"}, &results), "! f/coll: " + vp.error_text(EACCES) +
                                        "\n"
                                        "f/down/a.frm a.frm (given)\n"
                                        "f/down/b.PAR b.PAR (given)\n"
                                        "f/down/zz/_z.frm _z.frm (main)\n");
  // The path given still succeeds, because the failure lay below it and f/down gave files.
  EXPECT_EQ(results, std::vector<bool>{true});
  // The call count must start over, or the first listing of the second walk would not be call 1.
  // This time f itself fails, and so does the whole path.
  vp.calls = 0;
  vp.fail_at = 1;
  results.clear();
  EXPECT_EQ(found({"f"}, &results), "! f: " + vp.error_text(EACCES) + "\n");
  EXPECT_EQ(results, std::vector<bool>{false});
}

// A hold that notes when it goes.
struct NotedHold : DirectoryLock {
  NotedHold(std::string& log, std::string directory)
      : log_(log), directory_(std::move(directory)) {}
  ~NotedHold() override { log_ += "release " + directory_ + "\n"; }
  // A reference, so the log must outlive every hold that writes to it.
  std::string& log_;
  std::string directory_;
};

// Each directory is listed and its files read under a hold of its own,
// taken before it is listed and let go before the next is taken; a file
// named, under a hold of the directory it lies in. A directory whose hold
// cannot be had is not read.
TEST_F(CollectionTree, EachDirectoryIsReadUnderAHoldOfItsOwn) {
  std::string log;
  DirectoryReading reading;
  reading.hold = [&](const std::string& directory, std::unique_ptr<DirectoryLock>& hold) {
    log += "hold " + directory + "\n";
    // No hold is handed out here, so the log must show a report for this directory and neither a
    // read nor a release.
    if (directory == "f/down/zz") return false;
    hold = std::make_unique<NotedHold>(log, directory);
    return true;
  };
  reading.read = [&](const std::vector<InputFile>& files) {
    for (const InputFile& f : files) log += "read " + f.path + "\n";
  };
  std::vector<InputFile> files;
  const PathReport report = [&](const std::string& path, const std::string&, PathFault) {
    log += "report " + path + "\n";
  };
  // Still true although f/down/zz is refused: a subdirectory's failure does not fail the path.
  EXPECT_TRUE(add_entry_files(vp, "f", files, report, reading));
  EXPECT_TRUE(add_entry_files(vp, "f/down/a.frm", files, report, reading));
  // Each release comes before the next hold, even between f/down and its own subdirectory zz. f
  // and f/none are held for listing but have no read line, because read is not called without
  // files. The last line group is the named file, held through its directory f/down.
  EXPECT_EQ(log,
            "hold f\nrelease f\n"
            "hold f/coll\nread f/coll/_a.frm\nread f/coll/_a_dup.frm\nread f/coll/_extra.frm\n"
            "release f/coll\n"
            "hold f/coll/old\nread f/coll/old/x.frm\nrelease f/coll/old\n"
            "hold f/down\nread f/down/a.frm\nread f/down/b.PAR\nrelease f/down\n"
            "hold f/down/zz\nreport f/down/zz\n"
            "hold f/none\nrelease f/none\n"
            "hold f/down\nread f/down/a.frm\nrelease f/down\n");
}

}  // namespace
}  // namespace tessera::site
