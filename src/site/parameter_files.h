// The parameter files a site reads for views: the .par files among the
// inputs (a file named, and those directly in a directory named, whether it
// holds form files or not), then those of each --pars directory and every
// directory below it, each folder's files in byte order before its
// subdirectories. A file reached twice is read once.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"
#include "site/inputs.h"
#include "site/view_model.h"

namespace tessera::site {

// A walk below a --pars directory goes this many levels deep at most.
inline constexpr int kParsDepth = 32;

// Whether a file name ends in ".par", any letter case.
bool is_parameter_file_name(std::string_view name);

// A directory or a path that cannot be read is reported and passed over.
std::vector<ParameterFile> collect_parameter_files(Platform& platform,
                                                   const std::vector<std::string>& inputs,
                                                   const std::vector<std::string>& pars,
                                                   const UnreadableReport& unreadable);

}  // namespace tessera::site
