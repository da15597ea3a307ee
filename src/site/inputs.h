// The files a site or `same` reads: the files named, and for a directory
// its form files (_a.frm ... _chr.frm, their _dup twins and _extra.frm, in
// byte order of their names) or, when it holds none, every .frm and .par
// file directly in it.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "platform/reading_holds.h"
#include "platform/whole_file.h"
#include "site/site_model.h"

namespace tessera::site {

// The role of a base name: main, twin or extra for the names of the
// collection's form files (lower case only), else given.
FileRole role_of(std::string_view base_name);

// The inputs for the paths given. A directory that cannot be listed is
// reported to `unreadable` with the reason and passed over.
using UnreadableReport = std::function<void(const std::string& path, const std::string& reason)>;
std::vector<InputFile> collect_inputs(Platform& platform, const std::vector<std::string>& paths,
                                      const UnreadableReport& unreadable);

// An input and its bytes as they were read.
struct ReadInput {
  InputFile file;
  bool readable = false;
  std::string bytes;
};

// The inputs for the paths given, each read whole, in one go per path: a
// directory is listed and all its files read under one hold of its lock, a
// file named under a hold of the directory it lies in (reading_holds.h), so
// that what tessera files or sorts meanwhile is seen whole or not at all.
// What cannot be read is reported to `unreadable` (a file stays an input,
// marked unreadable).
std::vector<ReadInput> read_inputs(Platform& platform, const std::vector<std::string>& paths,
                                   ReadingHolds& holds, const UnreadableReport& unreadable);

}  // namespace tessera::site
