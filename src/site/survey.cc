/*
 * Turns inputs already read into a survey: finds each readable input's entries, compiles them on
 * worker threads and draws one picture per formula key that the cache does not know. The calling
 * thread lists the entries and pushes them in batches into a bounded queue; workers fill in the
 * entries and queue drawn pictures, which the calling thread hands to the sink while it pushes or
 * waits. One mutex guards the queues, the claimed keys and the failures. Pictures are matched to
 * entries by key only after finish() and after the workers have been joined, because until then
 * workers may still write to the entries.
 */
#include "site/survey.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "language/program.h"
#include "platform/thread_pool.h"
#include "site/entry_facts.h"
#include "site/formula_key.h"
#include "site/inputs.h"
#include "site/png_encoder.h"

namespace tessera::site {
namespace {

using language::FoundEntry;

// One input's text, shared by all jobs cut from it and freed with the last. The line table is
// built from the member, not from the moved-from parameter, so bytes must stay declared before
// lines.
struct FileData {
  std::string bytes;
  language::LineTable lines;
  explicit FileData(std::string b) : bytes(std::move(b)), lines(bytes) {}
};

// The pointer leads into Survey::entries, a deque, where appending leaves earlier elements in
// place; in a vector, growth would leave queued items dangling.
struct Item {
  FoundEntry found;
  SiteEntry* entry;
};

// A few entries of one file: the workers take them together, so that a
// rebuild, which only compiles, does not queue and lock once per entry.
struct Job {
  std::shared_ptr<const FileData> file;
  std::vector<Item> items;
};
// Entries per job. A batch never spans files, so a file with 10 entries gives jobs of 4, 4 and 2.
inline constexpr std::size_t kBatch = 4;

// Compares pixel bytes without consulting the palette. A picture with no pixels counts as one
// colour, since the loop never reaches front().
bool one_colour(const RenderedPicture& p) {
  for (std::uint8_t c : p.pixels)
    if (c != p.pixels.front()) return false;
  return true;
}

void add_picture(Hasher& h, const RenderedPicture& p) {
  // The size goes in first, so that equal bytes laid out as 20x15 and as 15x20 hash differently.
  h.u64(std::uint64_t(p.width)).u64(std::uint64_t(p.height));
  h.bytes(p.pixels.data(), p.pixels.size());
  h.bytes(p.palette.data(), sizeof p.palette);
}

// The workers and the queues between them and the calling thread.
class Pipeline {
 public:
  Pipeline(ThumbnailRenderer& renderer, const CacheMap& known, const SurveyOptions& options,
           std::string settings)
      : renderer_(renderer),
        options_(options),
        settings_(std::move(settings)),
        probes_(standard_probes()) {
    // Keys known from the cache count as claimed from the start, so work() compiles their entries
    // but never draws them.
    for (const auto& [key, value] : known) claimed_.insert(key);
    int n = options.threads > 0 ? options.threads : hardware_threads();
    // Set before the threads start, since work() reads it. With 8 workers the queue holds 32 jobs,
    // at most 128 entries.
    capacity_ = std::size_t(n) * 4;
    for (int i = 0; i < n; ++i) threads_.emplace_back([this] { work(); });
  }
  // Closing does not drop queued jobs: a worker leaves only when the queue is empty. The entries
  // the jobs point to must therefore outlive the pipeline, also when a sink throws.
  ~Pipeline() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closing_ = true;
    }
    wake_workers_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  // Queues a job; while the queue is full, hands finished work to `drain`.
  template <class Drain>
  void push(Job job, Drain&& drain) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (jobs_.size() >= capacity_) {
      // Wait until the workers have taken half the queue (or drew
      // something to store), not for every job.
      while (jobs_.size() > capacity_ / 2) {
        main_waiting_ = true;
        // The timeout keeps progress ticking during long drawings, and picks up results that
        // arrived while take() had the lock released and no wake-up was sent.
        wake_main_.wait_for(lock, std::chrono::milliseconds(100));
        main_waiting_ = false;
        take(lock, drain);
      }
    }
    jobs_.push_back(std::move(job));
    ++queued_;
    wake_workers_.notify_one();
  }

  // Waits for every job, handing finished work to `drain` as it comes.
  template <class Drain>
  void finish(Drain&& drain) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Counts jobs, not entries. A worker raises finished_ and adds its results under one lock, so
    // equal counts with no results left mean that nothing is still to come.
    while (finished_ < queued_ || !results_.empty()) {
      if (results_.empty()) {
        main_waiting_ = true;
        wake_main_.wait_for(lock, std::chrono::milliseconds(100));
        main_waiting_ = false;
      }
      take(lock, drain);
    }
  }

  // Read without the mutex from tick(); relaxed order is enough because the number is only shown
  // as progress.
  long done() const { return done_.load(std::memory_order_relaxed); }

 private:
  template <class Drain>
  void take(std::unique_lock<std::mutex>& lock, Drain& drain) {
    std::vector<DrawnKey> ready;
    // The results are swapped out and drained with the lock released, so a slow sink does not hold
    // up the workers. The lock is held again on return, as the callers' loops expect.
    ready.swap(results_);
    lock.unlock();
    for (const DrawnKey& d : ready) drain(d);
    drain.tick();
    lock.lock();
  }

  void work() {
    for (;;) {
      Job job;
      bool wake = false;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_workers_.wait(lock, [&] { return closing_ || !jobs_.empty(); });
        // The wait ends with an empty queue only when closing_ is set.
        if (jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
        // Jobs leave one at a time, so the size passes exactly through half: with a capacity of
        // 32, the worker that leaves 16 wakes a waiting push().
        wake = main_waiting_ && jobs_.size() == capacity_ / 2;
      }
      if (wake) wake_main_.notify_one();
      std::vector<std::shared_ptr<const language::Program>> programs(job.items.size());
      for (std::size_t i = 0; i < job.items.size(); ++i) programs[i] = compile(job, job.items[i]);
      std::vector<bool> mine(job.items.size());
      {
        // One lock claims the whole batch. Only the first insert of a key succeeds, so entries
        // sharing a key, even within this batch, lead to one drawing; entries that did not compile
        // claim nothing.
        std::lock_guard<std::mutex> lock(mutex_);
        for (std::size_t i = 0; i < job.items.size(); ++i)
          mine[i] = programs[i] && claimed_.insert(job.items[i].entry->key).second;
      }
      std::vector<DrawnKey> drawn;
      for (std::size_t i = 0; i < job.items.size(); ++i) {
        if (mine[i])
          if (std::optional<DrawnKey> d = draw(*programs[i], job.items[i].entry->key))
            drawn.push_back(std::move(*d));
        // Counts every entry, also those not compiled or not drawn here, so that progress reaches
        // the total.
        done_.fetch_add(1, std::memory_order_relaxed);
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        ++finished_;
        // The last job must wake finish() even if it drew nothing.
        wake = main_waiting_ && (!drawn.empty() || finished_ == queued_);
        for (DrawnKey& d : drawn) results_.push_back(std::move(d));
      }
      if (wake) wake_main_.notify_one();
    }
  }

  // Compiles the entry; null when it does not compile (its errors noted).
  std::shared_ptr<const language::Program> compile(const Job& job, const Item& item) {
    SiteEntry& e = *item.entry;
    try {
      language::CompileResult r =
          language::Program::compile(job.file->bytes, item.found, job.file->lines);
      if (!r.ok()) {
        e.errors = std::move(r.errors);
        return nullptr;
      }
      e.compiled = true;
      // The settings are part of the key, so changing a picture size gives new keys and old cached
      // pictures are not taken. If this throws, the handler sets compiled back to false.
      e.key = formula_key(*r.program, settings_);
      return std::move(r.program);
    } catch (const std::exception& ex) {
      e.failure = std::string("could not be compiled: ") + ex.what();
      e.compiled = false;
      return nullptr;
    }
  }

  // Draws a key this worker claimed.
  std::optional<DrawnKey> draw(const language::Program& program, const Digest& key) {
    DrawnKey d;
    d.key = key;
    try {
      const PictureSizes& s = options_.sizes;
      RenderedPicture thumb = renderer_.render(program, s.thumb_width, s.thumb_height);
      RenderedPicture large = renderer_.render(program, s.large_width(), s.large_height());
      std::vector<int> counts = renderer_.probe(program, probes_);
      Hasher h;
      add_picture(h, thumb);
      add_picture(h, large);
      h.u64(counts.size());
      // Going through 32 bits keeps a negative count from being sign-extended: -1 is hashed as
      // 4294967295.
      for (int c : counts) h.u64(std::uint64_t(std::uint32_t(c)));
      // The digest covers both pictures and the probe counts, and is made whether or not PNG files
      // are encoded.
      d.result.picture = h.finish();
      d.result.blank = one_colour(thumb);
      if (options_.encode) {
        d.thumb_png = encode_png(thumb);
        d.large_png = encode_png(large);
      }
    } catch (const std::exception& ex) {
      // Not cached: the next run tries again.
      std::lock_guard<std::mutex> lock(mutex_);
      // The key stays claimed, so no other entry tries it again in this run; settle_pictures()
      // gives this reason to each entry that has the key.
      failures_[key] = std::string("could not be drawn: ") + ex.what();
      return std::nullopt;
    }
    return d;
  }

 public:
  // Keys whose drawing failed, with the reason (read after finish()).
  std::unordered_map<Digest, std::string, DigestHash> failures_;

 private:
  ThumbnailRenderer& renderer_;
  const SurveyOptions& options_;
  std::string settings_;
  ProbeSet probes_;
  std::mutex mutex_;
  std::condition_variable wake_workers_, wake_main_;
  std::deque<Job> jobs_;
  std::vector<DrawnKey> results_;
  std::unordered_set<Digest, DigestHash> claimed_;
  std::size_t capacity_ = 0;
  long queued_ = 0, finished_ = 0;
  std::atomic<long> done_{0};
  bool closing_ = false;
  bool main_waiting_ = false;  // the calling thread waits on wake_main_
  std::vector<std::thread> threads_;
};

}  // namespace

// This text goes into every formula key, so even a change in its wording makes all cached keys
// unknown. The default sizes give "; thumb 200x150; large 400x300" after the identity.
std::string survey_settings(const ThumbnailRenderer& renderer, const PictureSizes& sizes) {
  ProbeSet p = standard_probes();
  std::string s = renderer.identity() + "; thumb " + std::to_string(sizes.thumb_width) + "x" +
                  std::to_string(sizes.thumb_height) + "; large " +
                  std::to_string(sizes.large_width()) + "x" + std::to_string(sizes.large_height()) +
                  "; probes " + std::to_string(p.width) + "x" + std::to_string(p.height) + " at " +
                  std::to_string(p.maxiter);
  for (const ProbePoint& q : p.points)
    s.append(" ").append(std::to_string(q.column)).append(",").append(std::to_string(q.row));
  return s;
}

namespace {

using DrawnMap = std::unordered_map<Digest, CachedPicture, DigestHash>;

// The entries of each readable input, found once: their number is shown
// while drawing.
std::vector<std::vector<FoundEntry>> find_all_entries(const std::vector<ReadInput>& inputs,
                                                      long& total) {
  std::vector<std::vector<FoundEntry>> found(inputs.size());
  total = 0;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    // An unreadable input keeps an empty list, so that found[i] still belongs to inputs[i].
    if (!inputs[i].readable) continue;
    found[i] =
        language::find_entries(inputs[i].bytes, language::file_kind_for(inputs[i].file.path));
    total += long(found[i].size());
  }
  return found;
}

// Takes each picture the pipeline has drawn.
struct Drain {
  SurveySink& sink;
  DrawnMap& drawn;
  Pipeline* pipeline;
  long total;
  // Runs on the calling thread only, so the map needs no lock.
  void operator()(const DrawnKey& d) {
    drawn[d.key] = d.result;
    sink.drawn(d);
  }
  void tick() { sink.progress(pipeline->done(), total); }
};

// The entries of input file i, listed in the survey and sent to be drawn in
// batches.
void push_file_entries(Survey& survey, std::size_t i, std::shared_ptr<const FileData> file,
                       const std::vector<FoundEntry>& found, Pipeline& pipeline, Drain& drain) {
  std::unordered_map<std::string, int> seen;
  Job job{file, {}};
  for (const FoundEntry& f : found) {
    SiteEntry& e = survey.entries.emplace_back();
    e.file = std::uint32_t(i);
    e.name = f.name;
    e.line = f.line;
    // Numbers entries of the same name within one file from 0: three of one name get 0, 1 and 2.
    e.occurrence = seen[f.name]++;
    e.sources = source_tags(file->bytes, f);
    e.text = text_digest(file->bytes, f);
    job.items.push_back(Item{f, &e});
    if (job.items.size() == kBatch) {
      // All fields set here are written before the push; afterwards a worker may be writing the
      // entry's results.
      pipeline.push(std::move(job), drain);
      job = Job{file, {}};
    }
  }
  if (!job.items.empty()) pipeline.push(std::move(job), drain);
}

// Each compiled entry gets its picture (drawn now or known from the cache)
// or its failure. Returns how many came from the cache.
long settle_pictures(Survey& survey, const DrawnMap& drawn, const CacheMap& known,
                     const std::unordered_map<Digest, std::string, DigestHash>& failures) {
  // A set, because keys are counted and not entries: five entries sharing one cached picture add
  // 1.
  std::unordered_set<Digest, DigestHash> cached_keys;
  for (SiteEntry& e : survey.entries) {
    if (!e.compiled) continue;
    if (auto f = failures.find(e.key); f != failures.end()) {
      e.failure = f->second;
      continue;
    }
    const CachedPicture* c = nullptr;
    if (auto d = drawn.find(e.key); d != drawn.end()) {
      c = &d->second;
    } else if (auto k = known.find(e.key); k != known.end()) {
      c = &k->second;
      cached_keys.insert(e.key);
    }
    if (!c) {  // every compiled key is drawn, failed or known
      e.failure = "could not be drawn";
      continue;
    }
    e.picture = c->picture;
    e.blank = c->blank;
  }
  return long(cached_keys.size());
}

}  // namespace

Survey run_survey(std::vector<ReadInput> inputs, ThumbnailRenderer& renderer, const CacheMap& known,
                  SurveySink& sink, const SurveyOptions& options) {
  Survey survey;
  long total = 0;
  // Must come before the loop below moves the bytes out of the inputs.
  const std::vector<std::vector<FoundEntry>> found = find_all_entries(inputs, total);
  for (ReadInput& in : inputs) {
    // Unreadable inputs are listed too, since an entry's file number is an index into this list.
    survey.inputs.push_back(in.file);
    survey.readable.push_back(in.readable);
  }

  DrawnMap drawn;
  std::unordered_map<Digest, std::string, DigestHash> failures;
  {
    // The inner block ends the pipeline, joining its workers, before settle_pictures() reads what
    // they wrote.
    Pipeline pipeline(renderer, known, options, survey_settings(renderer, options.sizes));
    Drain drain{sink, drawn, &pipeline, total};
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      if (!inputs[i].readable) continue;
      push_file_entries(survey, i, std::make_shared<const FileData>(std::move(inputs[i].bytes)),
                        found[i], pipeline, drain);
    }
    pipeline.finish(drain);
    // Moved without the lock, which is sound only after finish(), when no job is left to add a
    // failure.
    failures = std::move(pipeline.failures_);
  }
  sink.progress(total, total);
  survey.from_cache = settle_pictures(survey, drawn, known, failures);
  survey.drawn = long(drawn.size());
  return survey;
}

}  // namespace tessera::site
