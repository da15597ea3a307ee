// The survey of a collection: every formula entry of the inputs is read,
// compiled and, when its formula key is not known yet, drawn on all cores
// (thumbnails are independent pictures, so the work is split by entry, one
// picture per thread). Each key is drawn once, however many entries share
// it. Threads only compute; the inputs come read (inputs.h), and what is
// drawn goes to the sink on the calling thread.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "site/inputs.h"
#include "site/site_cache.h"
#include "site/site_model.h"
#include "site/thumbnail_renderer.h"

namespace tessera::site {

struct PictureSizes {
  int thumb_width = 200;
  int thumb_height = 150;
  // The entry page's picture, also the second size that `same` compares.
  int large_width() const { return 2 * thumb_width; }
  int large_height() const { return 2 * thumb_height; }
};

struct SurveyOptions {
  PictureSizes sizes;
  int threads = 0;     // 0: every core
  bool encode = true;  // make the PNG files (the site); `same` needs none
};

// One formula key drawn in this run.
struct DrawnKey {
  Digest key;
  CachedPicture result;
  std::string thumb_png, large_png;  // empty unless encoding
};

class SurveySink {
 public:
  virtual ~SurveySink() = default;
  // A file that could not be read (the rest is still surveyed): what
  // read_inputs() reports, through the same sink.
  virtual void unreadable(const std::string& path, const std::string& reason) = 0;
  virtual void drawn(const DrawnKey& drawn) = 0;
  // Now and then while the work goes on, and once at the end.
  virtual void progress(long entries_done, long entries_total) = 0;
};

struct Survey {
  std::vector<InputFile> inputs;
  std::deque<SiteEntry> entries;  // in file order, then position order
  std::vector<bool> readable;     // per input
  long drawn = 0;                 // keys drawn in this run
  long from_cache = 0;            // keys in use that were known already
};

// `settings` goes into every key beside the renderer's identity (sizes and
// probes are added here).
Survey run_survey(std::vector<ReadInput> inputs, ThumbnailRenderer& renderer, const CacheMap& known,
                  SurveySink& sink, const SurveyOptions& options);

// The settings text of a survey: renderer, sizes, probes.
std::string survey_settings(const ThumbnailRenderer& renderer, const PictureSizes& sizes);

}  // namespace tessera::site
