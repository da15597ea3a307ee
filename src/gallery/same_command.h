// tessera-gallery same FILE|DIRECTORY...: the groups of entries that draw
// the same picture although their texts differ, one paragraph per group,
// one line per entry with its file, line, name and sources. Draws in
// memory; writes nothing but its report.
#pragma once

#include <string>
#include <vector>

#include "gallery/command_options.h"
#include "platform/platform.h"
#include "site/survey.h"
#include "site/thumbnail_renderer.h"

namespace tessera::gallery {

struct SameOptions {
  std::vector<std::string> inputs;
  site::PictureSizes sizes;
  int threads = 0;
  std::vector<std::string> pars;  // directories of parameter files
};

// The command's name, usage line and options.
extern const CommandDescription kSameCommand;

// The arguments after "same"; throws UsageError.
SameOptions parse_same_arguments(const std::vector<std::string>& args);

// Exit code 0, or 1 when a file could not be read. Parameter files are
// read as the site reads them, and broken ones named, but views are no part
// of "the same picture": the groups are those of the default pictures.
int run_same(Platform& platform, site::ThumbnailRenderer& renderer, const SameOptions& options);

int same_command(Platform& platform, const std::vector<std::string>& args);

}  // namespace tessera::gallery
