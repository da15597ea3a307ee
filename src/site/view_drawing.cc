// Drawing the views the cache does not know, on every core. The calling
// thread reads the files and makes each picture's description, a batch at
// a time, while the workers draw the batch before; results are written as
// they come, in whatever order the views finish, so that one slow view
// holds up nothing but its own thread.
#include <algorithm>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "language/entry_finder.h"
#include "language/program.h"
#include "platform/thread_pool.h"
#include "platform/whole_file.h"
#include "render/par_file.h"
#include "site/entry_facts.h"
#include "site/formula_key.h"
#include "site/png_encoder.h"
#include "site/view_settings.h"
#include "site/views.h"

namespace tessera::site {
namespace {

constexpr std::size_t kBatch = 32;
// Before a thumbnail, a sketch of a quarter of its width and height within
// an eighth of the budget: a set whose sketch alone runs out of that would
// take about twice the budget in full, and is taken to be over it without
// spending the whole budget on it, for a sixteenth more on the others.
// Measured: a tenth off the first build of the shared corpus with its
// archives (most of its sets over the budget take less than twice it), a
// fifth off a generated collection's.
constexpr int kSketchDivisor = 4;
constexpr double kSketchShare = 8;
// The sketch pays only for a set that could run over the budget. A
// thumbnail that could not go beyond this many iterations a second of its
// budget, with every pixel run to maxiter (7.5 million: 130 ns an iteration,
// 200x150 at maxiter 500 for the 2 s), is drawn without one. Measured on the
// shared corpus's archives and a generated collection: no such set was
// ever given up on its sketch, and their sketches took 1% and 3% of the
// views' processor time. Drawing without a sketch never loses a view: the
// thumbnail still has the whole budget.
constexpr double kSketchFromIterationsPerSecond = 7.5e6;

bool sketch_pays(const render::Picture& thumb, double budget_seconds) {
  const double most = double(thumb.width) * double(thumb.height) * double(thumb.maxiter);
  return most > kSketchFromIterationsPerSecond * budget_seconds;
}
// Jobs out on the pool per thread at most: enough that a slow view, which
// keeps its batch alive, never leaves the other threads without work.
constexpr std::size_t kOutPerThread = 8;

struct EntryFile {
  std::string bytes;
  language::LineTable lines;
  std::vector<language::FoundEntry> found;
  explicit EntryFile(std::string b, std::string_view path)
      : bytes(std::move(b)),
        lines(bytes),
        found(language::find_entries(bytes, language::file_kind_for(path))) {}
};

// What one key needs drawn: a small record for each key, held for all of
// them; the pictures' descriptions are made a batch at a time.
struct Wanted {
  std::uint32_t view = 0;  // the first view of the key
  bool thumb = false;
  bool large = false;
};

// A key being drawn, and what drawing it gave.
struct Job {
  std::uint32_t view = 0;
  bool thumb = false;
  bool large = false;
  std::shared_ptr<const EntryFile> file;
  std::size_t found = 0;  // index of the entry in its file
  Digest entry_key;       // the entry's formula key, as surveyed
  render::Picture sketch_picture, thumb_picture, large_picture;
  Palette palette{};
  DrawnView out;
  std::string failure;
  std::size_t* left = nullptr;  // the count of its batch's jobs still out
};

// What became of a key.
struct Outcome {
  CachedView cached;
  bool large_drawn = false;  // its full-size picture, in this build
  std::string failure;       // it could not be drawn (not cached)
};

render::Picture at_size(render::Picture picture, int width, int height) {
  picture.width = width;
  picture.height = height;
  return picture;
}

bool one_colour(const RenderedPicture& p) {
  for (std::uint8_t c : p.pixels)
    if (c != p.pixels.front()) return false;
  return true;
}

Digest picture_digest(const RenderedPicture& p) {
  return Hasher()
      .u64(std::uint64_t(p.width))
      .u64(std::uint64_t(p.height))
      .bytes(p.pixels.data(), p.pixels.size())
      .bytes(p.palette.data(), sizeof p.palette)
      .finish();
}

class Drawing {
 public:
  Drawing(Platform& platform, ReadingHolds& holds, ViewTable& table, const Survey& survey,
          ThumbnailRenderer& renderer, const ViewOptions& options)
      : platform_(platform),
        holds_(holds),
        table_(table),
        survey_(survey),
        renderer_(renderer),
        options_(options),
        settings_(survey_settings(renderer, options.sizes)),
        palettes_(platform) {}

  // Fills in the job's description from the files as they are now; false
  // (the job failed) when they changed since the views were read.
  bool prepare(Job& job) {
    const ViewRecord& v = table_.views[job.view];
    const SiteEntry& e = survey_.entries[v.entry];
    job.file = entry_file(e.file);
    job.found = job.file ? find_entry(*job.file, e) : 0;
    job.entry_key = e.key;
    const std::string* par = par_bytes(v.file);
    if (!job.file || job.found >= job.file->found.size() || !par || v.text_end > par->size()) {
      job.failure = "a file changed while the site was built";
      return false;
    }
    const std::string_view text =
        std::string_view(*par).substr(v.text_begin, v.text_end - v.text_begin);
    std::vector<render::ParEntry> sets = render::par_entries(text);
    if (sets.empty() || sets[0].name != v.name) {
      job.failure = "a file changed while the site was built";
      return false;
    }
    try {
      const render::KeyList keys = render::parse_keys(sets[0].body(text));
      const render::RenderSettings s =
          view_settings(keys, options_.sizes.thumb_width, options_.sizes.thumb_height);
      std::string note;
      job.palette = palettes_.palette(s, table_.files[v.file].path, note);
      if (view_key(e.key, keys, job.palette) != v.key) {
        job.failure = "a file changed while the site was built";
        return false;
      }
      // The three pictures differ in their size only.
      job.thumb_picture = s.picture;
      job.sketch_picture = at_size(s.picture, std::max(2, s.picture.width / kSketchDivisor),
                                   std::max(2, s.picture.height / kSketchDivisor));
      job.large_picture = at_size(s.picture, kLargeViewWidth, kLargeViewHeight);
    } catch (const render::KeyError&) {
      job.failure = "a file changed while the site was built";
      return false;
    }
    return true;
  }

  // On a worker: the pictures the job asks for.
  void work(Job& job) const {
    job.out.key = table_.views[job.view].key;
    if (!job.failure.empty()) return;
    try {
      const language::CompileResult r =
          language::Program::compile(job.file->bytes, job.file->found[job.found], job.file->lines);
      // The entry found again is the one surveyed: the same key.
      if (!r.ok() || formula_key(*r.program, settings_) != job.entry_key) {
        job.failure = "a file changed while the site was built";
        return;
      }
      CachedView& c = job.out.result;
      if (job.thumb) {
        try {
          if (sketch_pays(job.thumb_picture, options_.budget))
            renderer_.render_view(*r.program, job.sketch_picture, job.palette,
                                  options_.budget / kSketchShare);
          RenderedPicture p =
              renderer_.render_view(*r.program, job.thumb_picture, job.palette, options_.budget);
          c.drawn = true;
          c.picture = picture_digest(p);
          c.blank = one_colour(p);
          job.out.thumb_png = encode_png(p);
        } catch (const ViewOverBudget&) {
          c.over_ms = budget_ms(options_.budget);
          return;
        }
      }
      if (job.large) {
        try {
          RenderedPicture p = renderer_.render_view(*r.program, job.large_picture, job.palette,
                                                    large_budget(options_));
          job.out.large_png = encode_png(p);
        } catch (const ViewOverBudget&) {
          c.large_over_ms = budget_ms(large_budget(options_));
        }
      }
    } catch (const std::exception& ex) {
      job.failure = std::string("could not be drawn: ") + ex.what();
      job.out = DrawnView{job.out.key, {}, {}, {}};
    }
  }

 private:
  // An input file read again, under its directory's reading hold, as the
  // survey read it: tessera may have filed into it or sorted it since.
  std::shared_ptr<const EntryFile> entry_file(std::uint32_t f) {
    auto known = entry_files_.find(f);
    if (known != entry_files_.end()) return known->second;
    const std::string& path = survey_.inputs[f].path;
    std::string bytes, reason;
    std::shared_ptr<const EntryFile> file;
    std::unique_ptr<DirectoryLock> hold;
    if (holds_.hold(holds_.directory_of(path), hold) &&
        read_whole_file(platform_, path, bytes, reason))
      file = std::make_shared<const EntryFile>(std::move(bytes), path);
    return entry_files_[f] = file;
  }

  // Where the entry stands in the file now: by its name and the digest of
  // its text, never by its place among the others; past the end when it is
  // no longer there.
  static std::size_t find_entry(const EntryFile& file, const SiteEntry& e) {
    int seen = 0;
    std::size_t alike = file.found.size();
    for (std::size_t k = 0; k < file.found.size(); ++k) {
      const language::FoundEntry& f = file.found[k];
      if (f.name != e.name || text_digest(file.bytes, f) != e.text) continue;
      if (seen++ == e.occurrence) return k;
      if (alike == file.found.size()) alike = k;
    }
    return alike;
  }

  // The parameter file's bytes; the views are drawn in file order, so only
  // the last one read is kept.
  const std::string* par_bytes(std::uint32_t f) {
    if (par_index_ != f) {
      par_index_ = f;
      std::string reason;
      par_ok_ = read_whole_file(platform_, table_.files[f].path, par_, reason);
    }
    return par_ok_ ? &par_ : nullptr;
  }

  Platform& platform_;
  ReadingHolds& holds_;
  ViewTable& table_;
  const Survey& survey_;
  ThumbnailRenderer& renderer_;
  const ViewOptions& options_;
  const std::string settings_;
  ViewPalettes palettes_;
  std::unordered_map<std::uint32_t, std::shared_ptr<const EntryFile>> entry_files_;
  std::uint32_t par_index_ = kNoEntry;
  std::string par_;
  bool par_ok_ = false;
};

// A batch of jobs on the pool, and how many of them are still out.
struct Batch {
  std::deque<Job> jobs;
  std::size_t left = 0;
};

}  // namespace

void draw_views(Platform& platform, ReadingHolds& holds, ViewTable& table, const Survey& survey,
                ThumbnailRenderer& renderer, const ViewCacheMap& known,
                const std::unordered_set<Digest, DigestHash>& large_present, ViewSink& sink,
                const ViewOptions& options) {
  const long thumb_ms = budget_ms(options.budget);
  const long large_ms = budget_ms(large_budget(options));
  // Each key once: what the cache knows of it, and what is left to draw.
  std::unordered_map<Digest, Outcome, DigestHash> outcomes;
  std::vector<Wanted> todo;
  for (std::uint32_t v = 0; v < table.views.size(); ++v) {
    const ViewRecord& r = table.views[v];
    if (r.state != ViewState::waiting || outcomes.count(r.key)) continue;
    Outcome& o = outcomes[r.key];
    if (auto k = known.find(r.key); k != known.end()) o.cached = k->second;
    Wanted job;
    job.view = v;
    job.thumb = !o.cached.drawn && o.cached.over_ms < thumb_ms;
    if (o.cached.drawn) ++table.from_cache;
    job.large = options.large && (o.cached.drawn || job.thumb) && !large_present.count(r.key) &&
                o.cached.large_over_ms < large_ms;
    if (job.thumb || job.large) todo.push_back(job);
  }

  Drawing drawing(platform, holds, table, survey, renderer, options);
  std::mutex mutex;
  std::condition_variable finished;
  std::vector<Job*> done;
  std::list<Batch> batches;
  long taken = 0;
  if (!todo.empty()) {  // a rebuild with nothing new starts no thread
    const int threads = options.threads > 0 ? options.threads : hardware_threads();
    const std::size_t most_out = std::max(2 * kBatch, kOutPerThread * std::size_t(threads));
    ThreadPool pool(threads);
    std::size_t next = 0, out = 0;
    sink.progress(0, long(todo.size()));
    while (next < todo.size() || !batches.empty()) {
      while (out < most_out && next < todo.size()) {
        Batch& b = batches.emplace_back();
        for (; next < todo.size() && b.jobs.size() < kBatch; ++next) {
          Job& job = b.jobs.emplace_back();
          job.view = todo[next].view;
          job.thumb = todo[next].thumb;
          job.large = todo[next].large;
          job.left = &b.left;
          drawing.prepare(job);
        }
        b.left = b.jobs.size();
        out += b.left;
        pool.start(b.jobs.size(), [&, jobs = &b.jobs](int, std::size_t i) {
          drawing.work((*jobs)[i]);
          std::lock_guard<std::mutex> hold(mutex);
          done.push_back(&(*jobs)[i]);
          finished.notify_one();
        });
      }
      std::vector<Job*> ready;
      {
        std::unique_lock<std::mutex> hold(mutex);
        finished.wait(hold, [&] { return !done.empty(); });
        ready.swap(done);
      }
      for (Job* job : ready) {
        Outcome& o = outcomes[job->out.key];
        if (!job->failure.empty()) {
          o.failure = job->failure;
        } else {
          const CachedView& now = job->out.result;
          if (job->thumb) {
            o.cached.drawn = now.drawn;
            o.cached.picture = now.picture;
            o.cached.blank = now.blank;
            o.cached.over_ms = now.over_ms;
            if (now.drawn) ++table.drawn;
          }
          if (job->large) {
            o.cached.large_over_ms = now.large_over_ms;
            o.large_drawn = !job->out.large_png.empty();
          }
          job->out.result = o.cached;
          sink.drawn(job->out);
        }
        job->out = DrawnView{};
        --*job->left;
        --out;
        sink.progress(++taken, long(todo.size()));
      }
      batches.remove_if([](const Batch& b) { return b.left == 0; });
    }
  }

  // Every view of a key takes what drawing it gave.
  for (ViewRecord& r : table.views) {
    if (r.state != ViewState::waiting) continue;
    const Outcome& o = outcomes[r.key];
    if (!o.failure.empty()) {
      r.state = ViewState::failed;
      r.note = o.failure;
      continue;
    }
    r.state = o.cached.drawn ? ViewState::drawn : ViewState::over_budget;
    r.picture = o.cached.picture;
    r.blank = o.cached.blank;
    r.large = r.state == ViewState::drawn && options.large &&
              (large_present.count(r.key) || o.large_drawn);
    r.large_over = r.state == ViewState::drawn && options.large && !r.large;
  }
}

}  // namespace tessera::site
