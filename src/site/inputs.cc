#include "site/inputs.h"

namespace tessera::site {

std::vector<InputFile> collect_inputs(Platform& platform, const std::vector<std::string>& paths,
                                      const UnreadableReport& unreadable, bool* every_path_found) {
  std::vector<InputFile> out;
  bool all = true;
  const PathReport report = [&](const std::string& path, const std::string& why, PathFault) {
    unreadable(path, why);
  };
  for (const std::string& path : paths) all = add_entry_files(platform, path, out, report) && all;
  if (every_path_found) *every_path_found = all;
  return out;
}

}  // namespace tessera::site
