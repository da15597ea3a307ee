// The site directory kept safe on the virtual platform: links where the
// site's folders or files belong, builds cut short at every step, two
// builds of one site, a tessera run beside a build (also between the
// survey and the pages), and a failure of every call a build makes.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>

#include "site/fake_renderer.h"
#include "site/site_builder.h"
#include "site/site_cache.h"
#include "site/virtual_directories.h"

namespace tessera::site {
namespace {

using Files = std::map<std::string, std::string>;

const char kForms[] =
    "Mandel { z = 0: z = z*z + pixel, |z| < 4\n  ;SOURCE: classic.frm\n}\n"
    "Broken {\n  z = pixel:\n  z = z* + 1\n}\n"
    "Julia { z = pixel: z = z*z + (0.3, 0.6), |z| < 4\n  ;SOURCE: gathered.frm\n}\n";
const char kTwins[] = "Julia2 { z = pixel: z = z*z + (0.3, 0.6), |z| < 4 }\n";
// Views of two entries, one of them over the budget, and one without a
// formula: the views' reading, drawing, pictures and pages are in every
// build too.
const char kLakes[] =
    "Lake { type=formula formulaname=Julia maxiter=300 }\n"
    "Deep { type=formula formulaname=Mandel maxiter=500 }\n"
    "Endless { type=formula formulaname=Mandel maxiter=90000000 }\n"
    "Gone { type=formula formulaname=Nowhere }\n";

// A fake renderer that runs a hook once, when the first picture is drawn:
// after the survey has read the collection and before the pages are made.
class HookedRenderer : public FakeRenderer {
 public:
  RenderedPicture render(const language::Program& program, int width, int height) override {
    std::call_once(once_, [&] {
      if (hook) hook();
    });
    return FakeRenderer::render(program, width, height);
  }
  std::function<void()> hook;

 private:
  std::once_flag once_;
};

struct World {
  VirtualPlatform p;
  VirtualDirectories dirs{p};
  HookedRenderer renderer;

  World() {
    p.directories.insert("coll");
    p.set_file("coll/_m.frm", kForms);
    p.set_file("coll/_j_dup.frm", kTwins);
    p.set_file("coll/lakes.par", kLakes);
  }

  SiteOptions options(bool clean = false) const {
    SiteOptions o;
    o.inputs = {"coll"};
    o.out = "site";
    o.clean = clean;
    o.threads = 2;
    o.sizes.thumb_width = 20;
    o.sizes.thumb_height = 15;
    return o;
  }

  SiteReport build(const SiteOptions& o) {
    Console console(p);
    SiteBuilder b(p, dirs, renderer);
    SiteReport r = b.build(o, console);
    console.flush_all();
    return r;
  }
  SiteReport build() { return build(options()); }

  // Every file of the site directory, by name.
  Files site() const {
    Files files;
    for (const std::string& n : p.file_names())
      if (n.starts_with("site/")) files[n] = p.file(n);
    return files;
  }
};

// What a build into a fresh directory leaves.
Files clean_site() {
  World w;
  w.build();
  return w.site();
}

TEST(SiteSafety, AFolderOfTheSiteThatIsALinkIsRefusedAndNothingIsRemoved) {
  World w;
  w.build();
  const Files before = w.site();
  w.p.set_file("site/large/stale.png.tmp", "left by a killed build");
  for (const char* sub : {"thumbs", "large", "entries", "groups"}) {
    const std::string link = std::string("site/") + sub;
    w.p.directories.erase(link);
    w.p.types[link] = FileType::link;
    try {
      w.build();
      ADD_FAILURE() << "no refusal for " << link;
    } catch (const SiteError& e) {
      EXPECT_EQ(std::string(e.what()), link +
                                           " is a link, not a folder of the site; nothing was "
                                           "changed: remove the link and build again");
    }
    Files now = w.site();
    EXPECT_EQ(now.erase("site/large/stale.png.tmp"), 1u) << link;
    EXPECT_EQ(now, before) << link;
    w.p.types.erase(link);
    w.p.directories.insert(link);
  }
}

TEST(SiteSafety, LinksWhereTheSiteWritesFilesAreReplacedNeverFollowed) {
  World w;
  w.build();
  const Files built = w.site();
  // Under the temporary names the build writes through, and under the
  // names of the files themselves (the cache's last: a link there is no
  // mark of a site).
  for (const char* name :
       {"site/index.html.tmp", "site/tessera-site.cache.tmp", "site/entries/x.html.tmp",
        "site/index.html", "site/site.css", "site/tessera-site.pages"}) {
    w.p.remove(name);
    w.p.types[name] = FileType::link;
    w.build();
    EXPECT_EQ(w.p.types.count(name), 0u) << name;
    EXPECT_EQ(w.site(), built) << name;
  }
  w.p.remove("site/tessera-site.cache");
  w.p.types["site/tessera-site.cache"] = FileType::link;
  EXPECT_THROW(w.build(), SiteError);
}

// A first build cut short before its mark was written, while it was
// written, or after it, at any later step: the next build takes the
// directory up and leaves what a build into a fresh directory leaves.
TEST(SiteSafety, ABuildCutShortAtAnyStepIsTakenUpByTheNext) {
  const Files clean = clean_site();
  const std::string mark = std::string(kCacheMark) + "\n";
  struct Leftover {
    const char* when;
    Files files;
    std::vector<std::string> directories;
  };
  std::string a_thumb, a_page;
  for (const auto& [name, bytes] : clean) {
    if (name.starts_with("site/thumbs/") && a_thumb.empty()) a_thumb = name;
    if (name.starts_with("site/entries/") && a_page.empty()) a_page = name;
  }
  const Leftover cases[] = {
      {"the directory made, nothing in it", {}, {"site"}},
      {"the mark half written", {{"site/tessera-site.cache.tmp", mark.substr(0, 9)}}, {"site"}},
      {"the mark written, nothing renamed", {{"site/tessera-site.cache.tmp", mark}}, {"site"}},
      {"the mark in place", {{"site/tessera-site.cache", mark}}, {"site"}},
      {"some folders made",
       {{"site/tessera-site.cache", mark}},
       {"site", "site/thumbs", "site/large"}},
      {"a picture half written",
       {{"site/tessera-site.cache", mark}, {a_thumb + ".tmp", "\x89PN"}},
       {"site", "site/thumbs", "site/large", "site/entries", "site/groups"}},
      {"pictures drawn, a page half written",
       {{"site/tessera-site.cache", clean.at("site/tessera-site.cache")},
        {a_thumb, clean.at(a_thumb)},
        {a_page + ".tmp", "<!DOC"},
        {"site/index.html.tmp", ""}},
       {"site", "site/thumbs", "site/large", "site/entries", "site/groups"}},
  };
  for (const Leftover& c : cases) {
    World w;
    for (const std::string& d : c.directories) w.p.directories.insert(d);
    for (const auto& [name, bytes] : c.files) w.p.set_file(name, bytes);
    ASSERT_NO_THROW(w.build()) << c.when;
    EXPECT_EQ(w.site(), clean) << c.when;
  }
  // A temporary file of the mark's name that holds anything but the mark is
  // someone else's.
  World w;
  w.p.directories.insert("site");
  w.p.set_file("site/tessera-site.cache.tmp", "my notes");
  EXPECT_THROW(w.build(), SiteError);
  EXPECT_EQ(w.p.file("site/tessera-site.cache.tmp"), "my notes");
}

TEST(SiteSafety, LeftoverTemporaryFilesOfAKilledRebuildAreClearedWithoutError) {
  World w;
  w.build();
  const Files built = w.site();
  for (const auto& [name, bytes] : built)
    if (name.starts_with("site/thumbs/") || name.starts_with("site/entries/") ||
        name == "site/index.html")
      w.p.set_file(name + ".tmp", bytes.substr(0, bytes.size() / 2));
  // A picture the killed build did not finish: drawn again under its name.
  w.p.remove(built.rbegin()->first);
  ASSERT_NO_THROW(w.build());
  EXPECT_EQ(w.site(), built);
  EXPECT_EQ(w.p.err, "");
}

TEST(SiteSafety, ASecondBuildWaitsForTheFirstOrWithNoWaitStops) {
  World w;
  w.p.directories.insert("site");
  w.p.busy_directories.insert("site");
  SiteOptions o = w.options();
  o.wait = false;
  o.out = "site/";
  try {
    w.build(o);
    ADD_FAILURE() << "no refusal";
  } catch (const SiteBusy& e) {
    EXPECT_STREQ(e.what(),
                 "\nAnother tessera-gallery build is using site/. Try again when it has ended.\n");
  }
  EXPECT_TRUE(w.site().empty());
  // Waiting: the other build ends meanwhile (and leaves its site).
  int waits = 0;
  w.p.on_lock_wait = [&](const std::string& dir) {
    ++waits;
    EXPECT_EQ(dir, "site");
    w.p.busy_directories.erase(dir);
  };
  EXPECT_EQ(w.build().entries, 4);
  EXPECT_EQ(waits, 1);
  EXPECT_EQ(w.p.err, "tessera-gallery: another build is using site; waiting until it has ended\n");
  EXPECT_EQ(w.site(), clean_site());
  // The site is held for the whole build, and let go at its end.
  EXPECT_TRUE(w.p.exclusive_holds.empty());
}

// tessera at work in the collection when the build reads it: the build
// waits, says so once, and reads what tessera left, whole; it lets the
// collection go before it draws.
TEST(SiteSafety, ABuildWaitsForTessera) {
  World w;
  w.p.busy_directories.insert("coll");
  w.p.on_lock_wait = [&](const std::string& dir) {
    w.p.set_file("coll/_z.frm", "Zed { z = 0: z = z*z*z + pixel, |z| < 4 }\n");
    w.p.busy_directories.erase(dir);
  };
  // The collection is not held while pictures are drawn.
  bool held_while_drawing = true;
  w.renderer.hook = [&] { held_while_drawing = !w.p.shared_holds.empty(); };
  SiteReport r = w.build();
  EXPECT_FALSE(held_while_drawing);
  EXPECT_EQ(r.entries, 5);
  EXPECT_EQ(w.p.err, "tessera-gallery: tessera is at work in coll; waiting until it has ended\n");
  EXPECT_TRUE(w.p.shared_holds.empty());
}

// A file named inside the site directory is read under the build's own
// hold of it: the build does not wait for itself.
TEST(SiteSafety, AFileInTheSiteDirectoryIsReadWithoutWaitingForTheBuildItself) {
  World w;
  w.build();
  w.p.set_file("site/mine.frm", "Mine { z = pixel: z = z*z + (0.1, 0.2), |z| < 4 }\n");
  SiteOptions o = w.options();
  o.inputs = {"site/mine.frm"};
  EXPECT_EQ(w.build(o).entries, 1);
  EXPECT_EQ(w.p.err, "");
}

// tessera sorts the form file while the pictures are drawn: every page
// shows its own entry's text, numbered where that text is now, or (when
// its text is gone) none; never another entry's.
TEST(SiteSafety, EntriesMovedOrChangedBetweenTheSurveyAndThePagesAreFoundByTheirText) {
  World w;
  const std::string moved =
      "Julia { z = pixel: z = z*z + (0.3, 0.6), |z| < 4\n  ;SOURCE: gathered.frm\n}\n"
      "Mandel { z = 0: z = z*z + pixel, |z| < 4\n  ;SOURCE: classic.frm\n}\n"
      "Broken {\n  z = pixel:\n  z = z* - 1\n}\n";
  w.renderer.hook = [&] { w.p.set_file("coll/_m.frm", moved); };
  w.build();
  std::map<std::string, std::string> page_of;  // by entry name
  for (const auto& [name, bytes] : w.site())
    if (name.starts_with("site/entries/"))
      page_of[bytes.substr(bytes.find("<h1>") + 4, bytes.find("</h1>") - bytes.find("<h1>") - 4)] =
          bytes;
  ASSERT_EQ(page_of.size(), 4u);
  EXPECT_NE(page_of["Julia"].find("<span class=\"ln\">1</span>Julia { z = pixel"),
            std::string::npos)
      << page_of["Julia"];
  EXPECT_NE(page_of["Mandel"].find("<span class=\"ln\">4</span>Mandel { z = 0"), std::string::npos)
      << page_of["Mandel"];
  EXPECT_NE(page_of["Mandel"].find("_m.frm, line 4"), std::string::npos);
  // Broken's text changed: its page shows none, and no other entry's.
  EXPECT_NE(page_of["Broken"].find("<p class=\"gone\">"), std::string::npos) << page_of["Broken"];
  EXPECT_EQ(page_of["Broken"].find("<span class=\"ln\">"), std::string::npos);
  for (const char* other : {"Julia {", "Mandel {", "z* - 1"})
    EXPECT_EQ(page_of["Broken"].find(other), std::string::npos) << other;
}

// Every call a build makes fails in turn, once and (as on a full disk)
// with every later call too: in a first build (so that one cut short before
// or after its mark is seen) and in a rebuild that draws, removes and
// rewrites. A failed build ends with a SiteError or, where the call only
// concerns one input, builds without it; nothing outside the site
// directory changes, no file stays open, no lock stays held, and the next
// build leaves what an unfailed build leaves.
struct FailureTally {
  std::int64_t calls = 0;
  int ended = 0, built = 0;
};

void fail_every_call(const std::function<void(World&)>& prepare, FailureTally& tally) {
  World counting;
  prepare(counting);
  const std::int64_t before = counting.p.calls;
  counting.build();
  const std::int64_t calls = counting.p.calls - before;
  const Files expected = counting.site();
  ASSERT_GT(calls, 40);
  tally.calls += calls;
  for (bool full_disk : {false, true}) {
    for (std::int64_t at = 1; at <= calls; ++at) {
      World w;
      prepare(w);
      Files collection;
      for (const std::string& n : w.p.file_names())
        if (n.starts_with("coll/")) collection[n] = w.p.file(n);
      w.p.fail_at = w.p.calls + at;
      w.p.fail_after = full_disk;
      w.p.failure_errno = full_disk ? ENOSPC : EIO;
      bool ended = false;
      try {
        w.build();
      } catch (const SiteError&) {
        ended = true;
      }
      (ended ? tally.ended : tally.built)++;
      const std::string call = w.p.failed_call;
      w.p.fail_at = 0;
      w.p.fail_after = false;
      SCOPED_TRACE("failing " + call + (full_disk ? " and every later call" : ""));
      EXPECT_EQ(w.p.open_files, 0);
      EXPECT_TRUE(w.p.shared_holds.empty());
      EXPECT_TRUE(w.p.exclusive_holds.empty());
      for (const std::string& n : w.p.file_names()) {
        if (n.starts_with("site/")) continue;
        EXPECT_EQ(w.p.file(n), collection[n]) << n;
        EXPECT_TRUE(collection.count(n)) << n;
      }
      ASSERT_NO_THROW(w.build());
      EXPECT_EQ(w.site(), expected);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

TEST(SiteSafety, AFailureOfAnyCallLeavesASiteTheNextBuildMakesWhole) {
  FailureTally tally;
  fail_every_call([](World&) {}, tally);
  // A rebuild over a site made before, with one entry more to draw and one
  // picture gone: every kind of step is taken.
  fail_every_call(
      [](World& w) {
        w.build();
        w.p.set_file("coll/_z.frm", "Zed { z = 0: z = z*z*z + pixel, |z| < 4 }\n");
        for (const std::string& n : w.p.file_names())
          if (n.starts_with("site/large/")) {
            w.p.remove(n);
            break;
          }
      },
      tally);
  EXPECT_GT(tally.ended, tally.calls);
  std::printf(
      "[ safety ] site: %lld calls failed in turn, once and from there on: %d builds "
      "ended, %d built without what failed\n",
      static_cast<long long>(tally.calls), tally.ended, tally.built);
}

}  // namespace
}  // namespace tessera::site
