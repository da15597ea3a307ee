// Builds a site directory: the survey of the inputs (drawing only formulas
// whose key the directory's cache does not hold), the grouping, then the
// pages, and at the end the cache rewritten with the keys in use and every
// picture and page no entry uses any more removed.
//
//   SITE/index.html, site.css, site.js
//   SITE/entries/ID.html      one page per entry
//   SITE/thumbs/KEY.png       thumbnails, shared by entries with one key
//   SITE/large/KEY.png        the entry pages' pictures
//   SITE/views/ID.html        the views of an entry that has more than its page shows
//   SITE/full/KEY.png         views at 800x600 (--large)
//   SITE/views-without-formula.html  the views whose formula the site does not hold
//   SITE/tessera-site.cache   the cache and the mark of a site directory
//   SITE/tessera-site.pages   digests of the entry pages as last written
//
// A directory that holds anything and no cache mark is refused, so nothing
// of the user's is ever overwritten or removed; the mark is the first thing
// a build puts into a new directory, so a build cut short is taken up by
// the next. One build at a time holds the directory (site_lock.h); the
// collections are read as tessera writes them (reading_holds.h).
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/platform.h"
#include "site/site_directories.h"
#include "site/survey.h"
#include "site/thumbnail_renderer.h"
#include "site/views.h"

namespace tessera::site {

// The site could not be built (the message names the file or directory).
struct SiteError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Another build holds the site directory and this one was not to wait: the
// message is the whole text to show.
struct SiteBusy : SiteError {
  using SiteError::SiteError;
};

struct SiteOptions {
  std::vector<std::string> inputs;  // files and collection directories
  std::string out;                  // the site directory
  PictureSizes sizes;
  bool clean = false;             // forget the cache and draw everything
  int threads = 0;                // 0: every core
  bool wait = true;               // for another build of the same site (else SiteBusy)
  std::vector<std::string> pars;  // directories of parameter files, read for views
  double view_budget = 2.0;       // seconds of one core per view's thumbnail
  bool large = false;             // draw every view at 800x600 too
};

struct SiteReport {
  long entries = 0;
  long files = 0;
  long unreadable = 0;
  long ok = 0, errors = 0, blank = 0, same = 0;
  long groups = 0;
  long drawn = 0;       // formula keys drawn
  long from_cache = 0;  // formula keys taken from the cache
  std::string index;    // path of index.html
  // Views: parameter sets read (of any type), views matched with an
  // entry, of those drawn and over the budget, views without a formula in
  // the site; view keys drawn now and taken from the cache.
  long sets = 0, views = 0, views_with_picture = 0, views_over = 0, views_without_formula = 0;
  long views_drawn = 0, views_from_cache = 0;
};

class SiteBuilder {
 public:
  SiteBuilder(Platform& platform, SiteDirectories& dirs, ThumbnailRenderer& renderer)
      : platform_(platform), dirs_(dirs), renderer_(renderer) {}
  // Messages about unreadable files and progress go to the console's
  // standard error. Throws SiteError.
  SiteReport build(const SiteOptions& options, Console& console);

 private:
  Platform& platform_;
  SiteDirectories& dirs_;
  ThumbnailRenderer& renderer_;
};

// Writes bytes under a temporary name beside `path`, then renames it into
// place; throws SiteError.
void write_file_atomically(Platform& platform, const std::string& path, const std::string& bytes);

}  // namespace tessera::site
