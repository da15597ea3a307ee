/*
 * Gathers the input files for a list of paths, with or without their contents. Both entry points
 * share one walk, and differ in the DirectoryReading they give it: an empty one just lists, while
 * the other supplies callbacks that take the directory's hold and read the files.
 */
#include "site/inputs.h"

namespace tessera::site {
namespace {

// The entry files of every path, each directory read as `reading` says;
// true when every path gave files.
bool walk(Platform& platform, const std::vector<std::string>& paths,
          const UnreadableReport& unreadable, const DirectoryReading& reading,
          std::vector<InputFile>& found) {
  const PathReport report = [&](const std::string& path, const std::string& why, PathFault) {
    unreadable(path, why);
  };
  bool all = true;
  // The call stands left of && so that a path is still walked after an earlier one failed; the
  // other order would skip it.
  for (const std::string& path : paths)
    all = add_entry_files(platform, path, found, report, reading) && all;
  return all;
}

}  // namespace

std::vector<InputFile> collect_inputs(Platform& platform, const std::vector<std::string>& paths,
                                      const UnreadableReport& unreadable, bool* every_path_found) {
  std::vector<InputFile> out;
  const bool all = walk(platform, paths, unreadable, {}, out);
  if (every_path_found) *every_path_found = all;
  return out;
}

std::vector<ReadInput> read_inputs(Platform& platform, const std::vector<std::string>& paths,
                                   ReadingHolds& holds, const UnreadableReport& unreadable,
                                   bool* every_path_found) {
  std::vector<ReadInput> out;
  DirectoryReading reading;
  reading.hold = [&](const std::string& directory, std::unique_ptr<DirectoryLock>& hold) {
    return holds.hold(directory, hold);
  };
  // The results are filled here, during the walk, because the files have to be read while the
  // directory's hold lasts.
  reading.read = [&](const std::vector<InputFile>& files) {
    for (const InputFile& file : files) {
      ReadInput& in = out.emplace_back();
      in.file = file;
      std::string reason;
      in.readable = read_whole_file(platform, in.file.path, in.bytes, reason);
      if (!in.readable) unreadable(in.file.path, reason);
    }
  };
  // The walk needs a list to fill, but the result comes from the read callback, so this one is
  // dropped.
  std::vector<InputFile> found;
  const bool all = walk(platform, paths, unreadable, reading, found);
  if (every_path_found) *every_path_found = all;
  return out;
}

}  // namespace tessera::site
