// The views of a site: every parameter set of type=formula in the
// parameter files read (parameter_files.h) is matched with the entry whose
// formula it names, found in the successor's order: the formulafile= path
// as given and beside the .par, a formula/ folder beside the .par's folder,
// a frm: entry of the same .par, then the site's own entries (where several
// have that name, the one whose source tag names the formula file, else the
// .par itself, else the first). A formula found in a file that is not the
// site's is the entry's only when the entry's text is that formula's.
//
// Views are drawn after the entries, on every core, each thumbnail within a
// budget of processor time; a view over its budget is never shown. As with
// the entries, threads only compute: files are read and written on the
// calling thread, through the sink.
#pragma once

#include <deque>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/platform.h"
#include "platform/reading_holds.h"
#include "site/site_model.h"
#include "site/survey.h"
#include "site/thumbnail_renderer.h"
#include "site/view_cache.h"
#include "site/view_model.h"

namespace tessera::site {

// The size of a view's full-size picture.
inline constexpr int kLargeViewWidth = 800;
inline constexpr int kLargeViewHeight = 600;

struct ViewOptions {
  PictureSizes sizes;
  double budget = 2.0;  // seconds of one core per thumbnail
  bool large = false;   // draw the full-size pictures too
  int threads = 0;      // 0: every core
};

// The budget in milliseconds, as the cache records it (1 at least).
long budget_ms(double seconds);
// A full-size picture's budget: the thumbnail's, for as many more pixels.
double large_budget(const ViewOptions& options);

// One view key drawn in this run.
struct DrawnView {
  Digest key;
  CachedView result;
  std::string thumb_png, large_png;  // empty unless drawn now
};

class ViewSink {
 public:
  virtual ~ViewSink() = default;
  // A parameter file that cannot be read (the rest is still read).
  virtual void unreadable(const std::string& path, const std::string& reason) = 0;
  // A set, or the rest of a file, that cannot be read as parameter sets:
  // where ("FILE:LINE") and what is wrong.
  virtual void broken(const std::string& where, const std::string& what) = 0;
  virtual void drawn(const DrawnView& view) = 0;
  // Now and then while views are drawn, and once at the end.
  virtual void progress(long views_done, long views_total) = 0;
};

// Reads the sets of the files, reporting unreadable files and broken sets.
// With a survey, each view is matched with its entry and gets its key.
ViewTable read_views(Platform& platform, std::vector<ParameterFile> files, const Survey* survey,
                     const PictureSizes& sizes, ViewSink& sink);

// Draws what the cache does not know (`known`: its records whose
// thumbnails are present; `large_present`: the keys whose full-size
// pictures are), and settles every view's state. The entries' files are
// read again, under their reading holds, to compile the formulas drawn.
void draw_views(Platform& platform, ReadingHolds& holds, ViewTable& table, const Survey& survey,
                ThumbnailRenderer& renderer, const ViewCacheMap& known,
                const std::unordered_set<Digest, DigestHash>& large_present, ViewSink& sink,
                const ViewOptions& options);

// Orders each entry's views (the sets of the .par its source tags name
// first), picks the one its card shows (the first drawn that is not all
// one colour; a blank one only where the default picture is blank too),
// and makes the status `blank` speak of what the card shows: after the
// grouping, which looks at the default pictures only.
void show_views(ViewTable& table, std::deque<SiteEntry>& entries);

// Each view's text as its file holds it now ("" where the file changed or
// cannot be read), for the pages.
std::vector<std::string> view_texts(Platform& platform, const ViewTable& table);

}  // namespace tessera::site
