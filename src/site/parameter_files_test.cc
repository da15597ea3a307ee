#include "site/parameter_files.h"

#include <gtest/gtest.h>

#include "platform/virtual_platform.h"

namespace tessera::site {
namespace {

TEST(ParameterFiles, InputsFirstThenEachParsFolderDownItsTreeEachFileOnce) {
  VirtualPlatform p;
  for (const char* d : {"coll", "lib", "lib/a", "lib/a/deep", "lib/b", "lib/.git", "lib/z.par"})
    p.directories.insert(d);
  p.set_file("coll/_a.frm", "");
  p.set_file("coll/Lakes.PAR", "");
  p.set_file("coll/notes.txt", "");
  p.set_file("mine.par", "");
  p.set_file("mine.frm", "");
  p.set_file("lib/top.par", "");
  p.set_file("lib/a/one.par", "");
  p.set_file("lib/a/deep/two.par", "");
  p.set_file("lib/b/three.Par", "");
  p.set_file("lib/.git/hidden.par", "");
  std::vector<std::string> reported;
  auto report = [&](const std::string& path, const std::string&) { reported.push_back(path); };
  std::vector<ParameterFile> files = collect_parameter_files(p, {"coll", "mine.par", "mine.frm"},
                                                             {"lib", "lib/a", "gone"}, report);
  std::vector<std::string> paths;
  for (const ParameterFile& f : files) paths.push_back(f.path);
  EXPECT_EQ(paths,
            (std::vector<std::string>{"coll/Lakes.PAR", "mine.par", "lib/top.par", "lib/a/one.par",
                                      "lib/a/deep/two.par", "lib/b/three.Par", "gone"}));
  EXPECT_EQ(files[0].name, "Lakes.PAR");
  // A path that is no directory is read as a file, and reported when read.
  EXPECT_TRUE(reported.empty());

  // A folder that cannot be listed is reported; the walk goes on. The
  // seventh listing is of lib/b's files (the files and the folders of lib,
  // lib/a and lib/a/deep before it).
  p.fail_only = Call::list;
  p.calls = 0;
  p.fail_at = 7;
  p.failure_errno = EACCES;
  files = collect_parameter_files(p, {}, {"lib"}, report);
  EXPECT_EQ(reported, (std::vector<std::string>{"lib/b"}));
  EXPECT_EQ(files.size(), 3u);
}

}  // namespace
}  // namespace tessera::site
