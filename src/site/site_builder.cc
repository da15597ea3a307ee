#include "site/site_builder.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "language/entry_finder.h"
#include "platform/control_bytes.h"
#include "platform/replace_file.h"
#include "site/entry_facts.h"
#include "site/entry_texts.h"
#include "site/inputs.h"
#include "site/parameter_files.h"
#include "site/progress_meter.h"
#include "site/same_groups.h"
#include "site/site_cache.h"
#include "site/site_lock.h"
#include "site/site_pages.h"
#include "site/view_pages.h"

namespace tessera::site {
namespace {

constexpr const char* kSubdirectories[] = {"thumbs", "large", "entries", "groups", "views", "full"};

std::string reason(Platform& platform) { return platform.error_text(platform.last_error()); }

void write_or_fail(Platform& platform, File& f, const std::string& path, const std::string& bytes) {
  if (!f.write(bytes.data(), bytes.size()))
    throw SiteError("cannot write " + path + ": " + reason(platform));
}

// Whether the status is that of a plain file of this program's: nothing is
// read through a link (what it names is no business of the site's).
bool is_own_file(const FileStatus& st) { return st.type == FileType::regular && !st.is_link; }

// The file's bytes when it is a plain file of this program's.
bool read_own_file(Platform& platform, const std::string& path, std::string& bytes) {
  FileStatus st;
  std::string why;
  bytes.clear();
  return platform.file_status(path, st) && is_own_file(st) &&
         read_whole_file(platform, path, bytes, why);
}

// Writes the file unless it holds these bytes already (a rebuild then
// leaves unchanged pages alone). Its status, looked at once, says both
// whether it is the site's own file and whether its size is right.
void write_if_changed(Platform& platform, const std::string& path, const std::string& bytes) {
  FileStatus st;
  if (platform.file_status(path, st) && is_own_file(st) && st.size == std::int64_t(bytes.size())) {
    std::string old, why;
    if (read_whole_file(platform, path, old, why) && old == bytes) return;
  }
  write_file_atomically(platform, path, bytes);
}

// The files of the site directory itself, each written under its name and
// ".tmp" first.
constexpr const char* kPagesFile = "tessera-site.pages";
constexpr const char* kRootFiles[] = {kCacheFile, kPagesFile, "index.html", "site.css", "site.js"};
constexpr const char* kTemporary = ".tmp";

std::string temporary_of(const std::string& path) { return path + kTemporary; }

// A first build killed while it wrote the mark leaves the mark's temporary
// file alone in the directory, holding the mark or less of it.
bool only_an_unfinished_mark(Platform& platform, const std::string& root,
                             const std::vector<std::string>& names) {
  const std::string mark_temp = temporary_of(kCacheFile);
  if (names.size() != 1 || names[0] != mark_temp) return false;
  std::string bytes;
  return read_own_file(platform, root + "/" + mark_temp, bytes) &&
         (std::string(kCacheMark) + "\n").starts_with(bytes);
}

class Site {
 public:
  Site(Platform& platform, SiteDirectories& dirs, const SiteOptions& options)
      : platform_(platform), dirs_(dirs), given_(options.out), root_(options.out) {
    while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
  }

  std::string path(const std::string& inside) const { return root_ + "/" + inside; }
  const std::string& root() const { return root_; }

  // Takes the directory (made when missing, and held alone from here on),
  // makes sure it is one this program may write into, marks it as a site
  // before anything else goes into it, makes its subdirectories and clears
  // away what a killed build left. Nothing is removed before every folder
  // of the site has been found to be one.
  void prepare(bool clean, bool wait, Console& console) {
    if (!platform_.is_directory(root_)) {
      if (dirs_.exists(root_)) throw SiteError(root_ + " is not a directory");
      if (!dirs_.make_directory(root_))
        throw SiteError("cannot make the directory " + root_ + ": " + reason(platform_));
    }
    lock_ = lock_site(platform_, root_, given_, wait, console);
    std::vector<std::string> names;
    if (!dirs_.list_all(root_, names))
      throw SiteError("cannot read " + root_ + ": " + reason(platform_));
    std::string mark;
    const bool ours = read_own_file(platform_, path(kCacheFile), mark) && is_cache_file(mark);
    if (!names.empty() && !ours && !only_an_unfinished_mark(platform_, root_, names))
      throw SiteError(root_ +
                      " holds other files; a site is built only in a new or empty directory "
                      "or in one that holds a site made by tessera-gallery");
    if (!ours) write_file_atomically(platform_, path(kCacheFile), std::string(kCacheMark) + "\n");
    for (const char* sub : kSubdirectories) {
      switch (dirs_.make_own_directory(path(sub))) {
        case Made::directory: break;
        case Made::link:
          throw SiteError(path(sub) +
                          " is a link, not a folder of the site; nothing was "
                          "changed: remove the link and build again");
        case Made::failed:
          throw SiteError("cannot make the directory " + path(sub) + ": " + reason(platform_));
      }
    }
    if (ours && !clean) cache_bytes_ = std::move(mark);
    if (ours && clean)
      write_file_atomically(platform_, path(kCacheFile), std::string(kCacheMark) + "\n");
    // What a killed build left half written goes, and with a fresh cache
    // every picture and page.
    for (const char* file : kRootFiles)
      if (std::find(names.begin(), names.end(), temporary_of(file)) != names.end())
        remove_if_there(path(temporary_of(file)));
    for (const char* sub : kSubdirectories) {
      std::unordered_set<std::string> keep;
      if (!cache_bytes_.empty())
        for (const std::string& n : listing(sub))
          if (!n.ends_with(kTemporary)) keep.insert(n);
      remove_files_in(sub, keep);
    }
  }

  // The cache's records whose pictures are both present.
  CacheMap known() {
    CacheMap all = parse_cache(cache_bytes_);
    const std::unordered_set<std::string>&thumbs = files_in("thumbs"), &large = files_in("large");
    CacheMap present;
    for (const auto& [key, value] : all)
      if (thumbs.count(key.hex() + ".png") && large.count(key.hex() + ".png")) present[key] = value;
    return present;
  }

  // The views' records; one of a drawn thumbnail whose picture is gone is
  // left out, so that the view is drawn again.
  ViewCacheMap known_views() {
    const std::unordered_set<std::string>& thumbs = files_in("thumbs");
    ViewCacheMap present;
    for (const auto& [key, value] : parse_view_cache(cache_bytes_))
      if (!value.drawn || thumbs.count(key.hex() + ".png")) present[key] = value;
    return present;
  }

  // The views whose full-size pictures are present.
  std::unordered_set<Digest, DigestHash> large_present() {
    std::unordered_set<Digest, DigestHash> keys;
    for (const std::string& name : files_in("full")) {
      Digest d;
      if (name.size() == 36 && name.ends_with(".png") && Digest::from_hex(name.substr(0, 32), d))
        keys.insert(d);
    }
    return keys;
  }

  // The cache is written anew, as it is, under its temporary name and
  // renamed into place, and that file, created by this build, stays open:
  // what is drawn is appended to it, never to a file someone put there.
  void open_cache_for_appending() {
    const std::string file = path(kCacheFile), temp = temporary_of(file);
    const std::string bytes = cache_bytes_.empty() ? std::string(kCacheMark) + "\n" : cache_bytes_;
    cache_ = create_temporary(platform_, temp);
    if (!cache_) throw SiteError("cannot write " + temp + ": " + reason(platform_));
    if (!cache_->write(bytes.data(), bytes.size()) || !platform_.rename(temp, file)) {
      const std::string why = reason(platform_);
      cache_.reset();
      platform_.remove(temp);
      throw SiteError("cannot write " + file + ": " + why);
    }
  }

  // Pictures first, then the cache line: a line in the cache always has
  // its pictures.
  void store(const DrawnKey& d) {
    write_file_atomically(platform_, path(thumb_path(d.key)), d.thumb_png);
    write_file_atomically(platform_, path(large_path(d.key)), d.large_png);
    write_or_fail(platform_, *cache_, path(kCacheFile), cache_line(d.key, d.result));
    drawn_[d.key] = d.result;
  }

  // As store(): the pictures first, then the lines.
  void store_view(const DrawnView& d) {
    if (!d.thumb_png.empty())
      write_file_atomically(platform_, path(thumb_path(d.key)), d.thumb_png);
    if (!d.large_png.empty()) write_file_atomically(platform_, path(full_path(d.key)), d.large_png);
    write_or_fail(platform_, *cache_, path(kCacheFile), view_cache_lines(d.key, d.result));
    drawn_views_[d.key] = d.result;
  }

  void close_cache(const CacheMap& known, const std::unordered_set<Digest, DigestHash>& used,
                   const ViewCacheMap& known_views,
                   const std::unordered_set<Digest, DigestHash>& used_views) {
    if (cache_ && !cache_->close()) {
      cache_.reset();
      throw SiteError("cannot write " + path(kCacheFile) + ": " + reason(platform_));
    }
    cache_.reset();
    CacheMap all = known;
    for (const auto& [key, value] : drawn_) all[key] = value;
    ViewCacheMap views = known_views;
    for (const auto& [key, value] : drawn_views_) views[key] = value;
    write_file_atomically(platform_, path(kCacheFile),
                          cache_contents(all, used) + view_cache_contents(views, used_views));
  }

  // Removes the files of a subdirectory that are not in `keep`. Only names
  // listed before are looked at: what this build wrote is always kept.
  // Removing takes away a name, never what a link there names.
  void remove_files_in(const std::string& sub, const std::unordered_set<std::string>& keep) {
    std::unordered_set<std::string>& listed = listing(sub);
    for (auto it = listed.begin(); it != listed.end();) {
      if (keep.count(*it)) {
        ++it;
        continue;
      }
      remove_if_there(path(sub + "/" + *it));
      it = listed.erase(it);
    }
  }

  // Removes a file; one that is gone already is no failure.
  void remove_if_there(const std::string& file) {
    if (!platform_.remove(file) && platform_.last_error() != ENOENT)
      throw SiteError("cannot remove " + file + ": " + reason(platform_));
  }

  // The names in one of the site's own subdirectories as the build found
  // them (listed once, without a status call per name: every one is a file
  // this program wrote).
  const std::unordered_set<std::string>& files_in(const std::string& sub) { return listing(sub); }

 private:
  std::unordered_set<std::string>& listing(const std::string& sub) {
    auto found = listed_.find(sub);
    if (found != listed_.end()) return found->second;
    std::vector<std::string> names;
    if (!dirs_.list_all(path(sub), names))
      throw SiteError("cannot read " + path(sub) + ": " + reason(platform_));
    return listed_[sub] = std::unordered_set<std::string>(names.begin(), names.end());
  }

  Platform& platform_;
  SiteDirectories& dirs_;
  std::unordered_map<std::string, std::unordered_set<std::string>> listed_;
  std::string given_, root_;
  std::unique_ptr<DirectoryLock> lock_;
  std::string cache_bytes_;
  std::unique_ptr<File> cache_;
  CacheMap drawn_;
  ViewCacheMap drawn_views_;
};

class Sink : public SurveySink {
 public:
  Sink(Site& site, Console& console) : site_(site), console_(console), meter_(console, "site") {}
  void unreadable(const std::string& path, const std::string& why) override {
    ++unreadable_;
    console_.write(ConsoleStream::err,
                   "tessera-gallery: " + escape_control_bytes(path) + ": " + why + "\n");
    console_.flush(ConsoleStream::err);
  }
  void drawn(const DrawnKey& d) override { site_.store(d); }
  void progress(long done, long total) override { meter_.update(done, total); }
  void finish() { meter_.finish(); }
  long unreadable_count() const { return unreadable_; }

 private:
  Site& site_;
  Console& console_;
  ProgressMeter meter_;
  long unreadable_ = 0;
};

class ViewsSink : public ViewSink {
 public:
  ViewsSink(Site& site, Sink& sink, Console& console)
      : site_(site), sink_(sink), console_(console), meter_(console, "views", "views") {}
  void unreadable(const std::string& path, const std::string& why) override {
    sink_.unreadable(path, why);
  }
  void broken(const std::string& where, const std::string& what) override {
    console_.write(ConsoleStream::err, "tessera-gallery: " + escape_control_bytes(where) + ": " +
                                           escape_control_bytes(what) + "\n");
    console_.flush(ConsoleStream::err);
  }
  void drawn(const DrawnView& d) override { site_.store_view(d); }
  void progress(long done, long total) override {
    if (total > 0) meter_.update(done, total);
  }
  void finish() { meter_.finish(); }

 private:
  Site& site_;
  Sink& sink_;
  Console& console_;
  ProgressMeter meter_;
};

// Digests of the entry pages as the last build wrote them, kept in
// tessera-site.pages ("<digest> <name>" a line), so that a rebuild need not
// read a page to know it is unchanged.
std::unordered_map<std::string, Digest> read_page_digests(Platform& platform,
                                                          const std::string& path) {
  std::unordered_map<std::string, Digest> m;
  std::string bytes;
  if (!read_own_file(platform, path, bytes)) return m;
  std::size_t b = 0;
  for (std::size_t e = bytes.find('\n'); e != std::string::npos;
       b = e + 1, e = bytes.find('\n', b)) {
    std::string_view line(bytes.data() + b, e - b);
    Digest d;
    if (line.size() > 33 && line[32] == ' ' && Digest::from_hex(line.substr(0, 32), d))
      m[std::string(line.substr(33))] = d;
  }
  return m;
}

// Runs work(i) for every i below count on the pool. What work throws
// reaches the caller: of several, the one of the lowest i, as one thread
// doing them in order would have met first.
void for_each_index(ThreadPool& pool, std::size_t count,
                    const std::function<void(std::size_t)>& work) {
  std::mutex failed_mutex;
  std::size_t failed_at = count;
  std::exception_ptr failure;
  pool.parallel_for(count, [&](int, std::size_t i) {
    try {
      work(i);
    } catch (...) {
      std::lock_guard<std::mutex> hold(failed_mutex);
      if (i < failed_at) {
        failed_at = i;
        failure = std::current_exception();
      }
    }
  });
  if (failure) std::rethrow_exception(failure);
}

// Writes the entry pages, file by file, with each entry's text as the file
// holds it now (entry_texts.h); a page whose bytes are those of the last
// build stays. The pages of one file are put together and written on
// several threads; the list of their digests keeps the order of the
// entries.
void write_entry_pages(Platform& platform, ReadingHolds& holds, Site& site, const SiteView& view,
                       const std::vector<bool>& readable, ThreadPool& pool,
                       std::unordered_set<std::string>& pages) {
  const std::unordered_map<std::string, Digest> before =
      read_page_digests(platform, site.path(kPagesFile));
  const std::unordered_set<std::string>& present = site.files_in("entries");
  std::string manifest;
  std::size_t next = 0;
  for (std::uint32_t f = 0; f < view.inputs.size(); ++f) {
    if (!readable[f]) continue;
    const std::size_t first = next;
    while (next < view.entries.size() && view.entries[next].file == f) ++next;
    const FileTexts texts(platform, holds, view, f, first, next);
    std::vector<std::string> names(next - first), lines(next - first);
    for_each_index(pool, next - first, [&](std::size_t k) {
      const std::size_t i = first + k;
      std::string page_path = entry_page_path(view.inputs[f], view.entries[i]);
      names[k] = page_path.substr(page_path.find('/') + 1);
      std::string page = entry_page(view, std::uint32_t(i), texts[k].text, texts[k].line);
      Digest d = Hasher().text(page).finish();
      lines[k] = d.hex() + " " + names[k] + "\n";
      auto old = before.find(names[k]);
      if (present.count(names[k]) && old != before.end() && old->second == d) return;
      write_file_atomically(platform, site.path(page_path), page);
    });
    for (std::size_t k = 0; k < names.size(); ++k) {
      manifest += lines[k];
      pages.insert(std::move(names[k]));
    }
  }
  write_file_atomically(platform, site.path(kPagesFile), manifest);
}

// Writes page(i) under path(i) ("folder/name") for each i below count that
// has a page of its own, unless it holds those bytes already; returns the
// names written.
template <class Has, class Path, class Page>
std::unordered_set<std::string> write_own_pages(Platform& platform, Site& site, std::size_t count,
                                                Has has, Path path_of, Page page_of) {
  std::unordered_set<std::string> names;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (!has(i)) continue;
    const std::string path = path_of(i);
    names.insert(path.substr(path.find('/') + 1));
    write_if_changed(platform, site.path(path), page_of(i));
  }
  return names;
}

// The pages of the groups too large to list on each entry page.
std::unordered_set<std::string> write_group_pages(Platform& platform, Site& site,
                                                  const SiteView& view) {
  return write_own_pages(
      platform, site, view.groups.size(), [&](std::uint32_t g) { return has_group_page(view, g); },
      [&](std::uint32_t g) { return group_page_path(view, g); },
      [&](std::uint32_t g) { return group_page(view, g); });
}

// The pages of the views of entries that have more than their page shows.
std::unordered_set<std::string> write_views_pages(Platform& platform, Site& site,
                                                  const SiteView& view) {
  return write_own_pages(
      platform, site, view.entries.size(), [&](std::uint32_t i) { return has_views_page(view, i); },
      [&](std::uint32_t i) { return views_page_path(view, i); },
      [&](std::uint32_t i) { return views_page(view, i); });
}

// The page of views without a formula, or none when every view has one.
void write_views_without_formula(Platform& platform, Site& site, const SiteView& view) {
  const std::string path = site.path(kViewsWithoutFormulaPage);
  if (has_views_without_formula(view)) {
    write_if_changed(platform, path, views_without_formula_page(view));
    return;
  }
  FileStatus st;
  if (platform.file_status(path, st) && !platform.remove(path))
    throw SiteError("cannot remove " + path + ": " + reason(platform));
}

// The counts of the summary line.
SiteReport report_of(const Survey& survey, const std::vector<Group>& groups) {
  SiteReport r;
  r.entries = long(survey.entries.size());
  for (bool ok : survey.readable) r.files += ok ? 1 : 0;
  for (const SiteEntry& e : survey.entries) {
    switch (e.status) {
      case EntryStatus::ok: ++r.ok; break;
      case EntryStatus::error: ++r.errors; break;
      case EntryStatus::blank: ++r.blank; break;
      case EntryStatus::same: ++r.same; break;
    }
  }
  r.groups = long(groups.size());
  r.drawn = survey.drawn;
  r.from_cache = survey.from_cache;
  return r;
}

void add_view_counts(SiteReport& r, const ViewTable& views) {
  r.sets = views.sets;
  for (const ViewRecord& v : views.views) {
    if (v.entry == kNoEntry) {
      ++r.views_without_formula;
      continue;
    }
    ++r.views;
    if (v.state == ViewState::drawn) ++r.views_with_picture;
    if (v.state == ViewState::over_budget) ++r.views_over;
  }
  r.views_drawn = views.drawn;
  r.views_from_cache = views.from_cache;
}

}  // namespace

void write_file_atomically(Platform& platform, const std::string& path, const std::string& bytes) {
  const std::string temp = path + ".tmp";
  ReplaceFailure failure;
  if (replace_file(platform, path, temp, bytes, failure)) return;
  throw SiteError("cannot write " + (failure.step == ReplaceStep::create ? temp : path) + ": " +
                  platform.error_text(failure.error));
}

SiteReport SiteBuilder::build(const SiteOptions& options, Console& console) {
  Site site(platform_, dirs_, options);
  Sink sink(site, console);
  ReadingHolds holds(platform_, console);
  // The site's own directory is held already, by this build.
  holds.held_already = [&](const std::string& directory) {
    return dirs_.same_directory(directory, site.root());
  };
  // The collections are read before anything is written: a path mistyped
  // would build a site without its entries, and remove their pictures and
  // pages from a site built before, so then nothing is built.
  bool every_path_found = false;
  std::vector<ReadInput> inputs = read_inputs(
      platform_, options.inputs, holds,
      [&](const std::string& path, const std::string& why) { sink.unreadable(path, why); },
      &every_path_found);
  if (!every_path_found) throw SiteError("nothing was built in " + options.out);
  site.prepare(options.clean, options.wait, console);
  CacheMap known = site.known();
  site.open_cache_for_appending();
  SurveyOptions so;
  so.sizes = options.sizes;
  so.threads = options.threads;
  so.encode = true;
  Survey survey = run_survey(std::move(inputs), renderer_, known, sink, so);
  sink.finish();

  ViewsSink views_sink(site, sink, console);
  std::vector<ParameterFile> par_files = collect_parameter_files(
      platform_, options.inputs, options.pars,
      [&](const std::string& path, const std::string& why) { sink.unreadable(path, why); });
  ViewTable views = read_views(platform_, std::move(par_files), &survey, options.sizes, views_sink);
  const ViewCacheMap known_views = site.known_views();
  ViewOptions vo;
  vo.sizes = options.sizes;
  vo.budget = options.view_budget;
  vo.large = options.large;
  vo.threads = options.threads;
  draw_views(platform_, holds, views, survey, renderer_, known_views, site.large_present(),
             views_sink, vo);
  views_sink.finish();

  std::vector<Group> groups = group_same_pictures(survey.entries);
  show_views(views, survey.entries);
  const std::vector<std::string> texts = view_texts(platform_, views);

  SiteView view{survey.inputs, survey.entries, groups, options.sizes, &views, &texts};
  write_if_changed(platform_, site.path("site.css"), std::string(site_css()));
  write_if_changed(platform_, site.path("site.js"), std::string(site_js()));
  std::unordered_set<std::string> pages;
  ThreadPool pool(options.threads > 0 ? options.threads : hardware_threads());
  write_entry_pages(platform_, holds, site, view, survey.readable, pool, pages);
  const std::unordered_set<std::string> group_pages = write_group_pages(platform_, site, view);
  const std::unordered_set<std::string> views_pages = write_views_pages(platform_, site, view);
  write_views_without_formula(platform_, site, view);
  write_if_changed(platform_, site.path("index.html"), index_page(view, &pool));

  // What no entry uses any more goes.
  std::unordered_set<Digest, DigestHash> used;
  std::unordered_set<std::string> pictures;
  for (const SiteEntry& e : survey.entries) {
    if (!e.drawn()) continue;
    used.insert(e.key);
    pictures.insert(e.key.hex() + ".png");
  }
  std::unordered_set<Digest, DigestHash> used_views;
  std::unordered_set<std::string> view_pictures = pictures, full_pictures;
  for (const ViewRecord& v : views.views) {
    if (v.state == ViewState::drawn || v.state == ViewState::over_budget) used_views.insert(v.key);
    if (v.state == ViewState::drawn) view_pictures.insert(v.key.hex() + ".png");
    if (v.large) full_pictures.insert(v.key.hex() + ".png");
  }
  site.close_cache(known, used, known_views, used_views);
  site.remove_files_in("thumbs", view_pictures);
  site.remove_files_in("large", pictures);
  site.remove_files_in("full", full_pictures);
  site.remove_files_in("entries", pages);
  site.remove_files_in("groups", group_pages);
  site.remove_files_in("views", views_pages);

  SiteReport r = report_of(survey, groups);
  add_view_counts(r, views);
  r.unreadable = sink.unreadable_count();
  r.index = site.path("index.html");
  return r;
}

}  // namespace tessera::site
