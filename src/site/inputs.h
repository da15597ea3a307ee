// The files a site or `same` reads, as the rule of collection_files.h
// finds them for the paths given.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/reading_holds.h"
#include "platform/whole_file.h"
#include "site/collection_files.h"
#include "site/site_model.h"

namespace tessera::site {

// The inputs for the paths given. Every path that is missing, cannot be
// read or holds nothing to read, and every subdirectory that cannot be
// listed, is reported to `unreadable` with the reason and passed over;
// `every_path_found`, when given, says whether each path gave files.
using UnreadableReport = std::function<void(const std::string& path, const std::string& reason)>;
std::vector<InputFile> collect_inputs(Platform& platform, const std::vector<std::string>& paths,
                                      const UnreadableReport& unreadable,
                                      bool* every_path_found = nullptr);

// An input and its bytes as they were read.
struct ReadInput {
  InputFile file;
  bool readable = false;
  std::string bytes;
};

// The inputs for the paths given, each read whole, a directory at a time: a
// directory is listed and its files read under one hold of its lock, a
// file named under a hold of the directory it lies in (reading_holds.h), so
// that what tessera files or sorts meanwhile is seen whole or not at all.
// What cannot be read is reported to `unreadable` (a file stays an input,
// marked unreadable); `every_path_found` as for collect_inputs.
std::vector<ReadInput> read_inputs(Platform& platform, const std::vector<std::string>& paths,
                                   ReadingHolds& holds, const UnreadableReport& unreadable,
                                   bool* every_path_found = nullptr);

}  // namespace tessera::site
