// tessera-gallery site: a static site of a collection's formulas, one card
// per entry with its thumbnail, searchable and filterable, and one page per
// entry (see site/site_builder.h).
//
// tessera-gallery same: the groups of entries that draw the same picture
// although their texts differ (same_command.h).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gallery/command_options.h"
#include "platform/platform.h"
#include "site/site_builder.h"
#include "site/site_directories.h"
#include "site/thumbnail_renderer.h"

namespace tessera::gallery {

// The command's name, usage line and options.
extern const CommandDescription kSiteCommand;

// The arguments after "site"; throws UsageError.
site::SiteOptions parse_site_arguments(const std::vector<std::string>& args);

// Parses "WxH" (each 8 to 4000); throws UsageError naming the option.
site::PictureSizes parse_thumb_size(const std::string& option, const std::string& value);
// Parses a time budget in seconds (0.001 to 3600, at most three decimals);
// throws UsageError naming the option.
double parse_view_budget(const std::string& option, const std::string& value);
// Parses a thread count (1 to 1024); throws UsageError.
int parse_jobs(const std::string& value);
// The options site and same both take: the one parse_jobs() reads, and the
// folders of parameter files read for views.
inline constexpr OptionRow kJobsOption{"--jobs", "N", "threads to draw on (default: every core)"};
inline constexpr OptionRow kParsOption{
    "--pars", "DIR", "parameter files for views, in DIR and below (may be given again)"};

// Builds the site; exit code 0 when it was built (error cards included),
// 1 when it could not be.
int run_site(Platform& platform, site::SiteDirectories& dirs, site::ThumbnailRenderer& renderer,
             const site::SiteOptions& options);

// The renderer tessera-gallery draws thumbnails with.
std::unique_ptr<site::ThumbnailRenderer> make_thumbnail_renderer();

// "site" with its arguments, as main() dispatches it.
int site_command(Platform& platform, const std::vector<std::string>& args);

}  // namespace tessera::gallery
