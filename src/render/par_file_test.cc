/*
 * Runs parameter-file text through the whole chain: finding entries, splitting a body into keys,
 * applying them in order, and reading the resulting settings or the exact error text. Most tests
 * begin with a fresh RenderSettings and call apply_key directly; a shared two-entry text serves
 * those about scanning and parsing. The last part drives locate_formula with a finder that answers
 * from tables in memory, so the search order is checked without touching the disk.
 */
#include "render/par_file.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/paths.h"
#include "render/formula_search.h"

namespace tessera::render {
namespace {

// Packs the awkward cases together: a comment line before the first entry, a comment behind the
// opening brace, mixed case in keys and values, a colour list continued over a '\', and a second
// entry that opens and closes on one line. Several tests compare offsets and exact values against
// it, so an edit here affects them all.
constexpr char kPar[] =
    "; a parameter file\n"
    "First { ; the first\n"
    "  reset=1960 type=formula formulafile=My.FRM formulaname=Mand\n"
    "  MaxIter=500 Inside=BOF60 center-mag=-0.5/0/1.5\n"
    "  colors=000<3>zzz\\\n"
    "     AAA ; the rest\n"
    "  }\n"
    "second {passes=1 decomp=256 potential=255/820/0 initorbit=1/2}\n";

TEST(Par, FindsEntriesIgnoringCase) {
  // Names keep their spelling from the file; only the lookup ignores case.
  EXPECT_EQ(par_entry_names(kPar), (std::vector<std::string>{"First", "second"}));
  EXPECT_TRUE(find_par_entry(kPar, "FIRST"));
  EXPECT_TRUE(find_par_entry(kPar, "Second"));
  EXPECT_FALSE(find_par_entry(kPar, "third"));
  // "a" does occur in the comment line at the top, but that line is no header.
  EXPECT_FALSE(find_par_entry(kPar, "a"));
}

TEST(Par, EntriesWhereTheyStandAndOneNeverClosed) {
  // Starts at 0, not npos, so the check below shows that par_entries really wrote to it.
  std::size_t unclosed = 0;
  std::vector<ParEntry> all = par_entries(kPar, &unclosed);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(unclosed, std::string_view::npos);
  std::string_view bytes = kPar;
  EXPECT_EQ(all[0].name, "First");
  EXPECT_EQ(all[0].name_pos, bytes.find("First"));
  // Cutting the body out by its offsets must give the same text as the lookup by name.
  EXPECT_EQ(all[0].body(bytes), *find_par_entry(kPar, "first"));
  EXPECT_EQ(bytes[all[1].open_brace], '{');
  EXPECT_EQ(bytes[all[1].close_brace], '}');
  // The text ends in "}\n", and a view made from the array leaves out the terminating null, so the
  // brace is the last character but one.
  EXPECT_EQ(all[1].close_brace, bytes.size() - 2);

  // A body that runs to the end of the file (its '}' in a comment) ends
  // the entries there, and says where it began.
  const std::string cut = std::string(kPar) + "  third { maxiter=9 ; }\n  passes=1\n";
  std::vector<ParEntry> before = par_entries(cut, &unclosed);
  EXPECT_EQ(before.size(), 2u);
  // The offset points at the name itself, behind the two blanks that open its line. The '}' on
  // that line follows a ';' and so does not close the body.
  EXPECT_EQ(unclosed, cut.find("third"));
}

TEST(Par, KeysAreLowerCasedButNamesOfFilesAndColoursAreNot) {
  KeyList keys = parse_keys(*find_par_entry(kPar, "first"));
  // The colour list loses its '\' and the blanks before AAA, and the comment behind it disappears.
  // MaxIter and BOF60 are folded, while My.FRM, Mand and the capitals in the list remain.
  KeyList expected{{"reset", "1960"},
                   {"type", "formula"},
                   {"formulafile", "My.FRM"},
                   {"formulaname", "Mand"},
                   {"maxiter", "500"},
                   {"inside", "bof60"},
                   {"center-mag", "-0.5/0/1.5"},
                   {"colors", "000<3>zzzAAA"}};
  EXPECT_EQ(keys, expected);
}

TEST(Par, KeysTakeEffectInOrder) {
  RenderSettings s;
  EXPECT_EQ(s.picture.inside_colour, 0);  // the shipped settings
  // The keys go in exactly as the entry lists them, with reset first, so what follows builds on
  // the built-in defaults.
  for (const auto& [k, v] : parse_keys(*find_par_entry(kPar, "first"))) apply_key(s, k, v);
  EXPECT_EQ(s.picture.version, 1960);
  EXPECT_EQ(s.formula_file, "My.FRM");
  EXPECT_EQ(s.formula_name, "Mand");
  EXPECT_EQ(s.picture.maxiter, 500);
  EXPECT_EQ(s.picture.inside, InsideMethod::bof60);
  // The picture is centred on y = 0 and reaches up by 1/mag, here 1/1.5 or about 0.667. The
  // comparison is exact, so the quotient is formed in long double and rounded to double as the
  // conversion does.
  EXPECT_EQ(s.picture.corners.ymax, static_cast<double>(1.0L / 1.5L));
  EXPECT_EQ(*s.colors, "000<3>zzzAAA");
  EXPECT_TRUE(s.unsupported.empty());
}

TEST(Par, ResetRestoresTheBuiltInDefaults) {
  RenderSettings s;
  // Two changed fields show that the reset replaces values set before it.
  apply_key(s, "maxiter", "99");
  apply_key(s, "passes", "t");
  apply_key(s, "reset", "");
  EXPECT_EQ(s.picture.maxiter, 150);
  EXPECT_EQ(s.picture.passes, PassMode::guess);
  EXPECT_EQ(s.picture.inside_colour, 1);  // built in, not the shipped 0
  // An empty value stands for a bare "reset" and selects version 1730; below, 101 is taken as it
  // is.
  EXPECT_EQ(s.picture.version, 1730);
  apply_key(s, "reset", "101");
  EXPECT_EQ(s.picture.version, 101);
}

TEST(Par, UnsupportedKeysAreCollected) {
  RenderSettings s;
  for (const auto& [k, v] : parse_keys(*find_par_entry(kPar, "second"))) apply_key(s, k, v);
  // initorbit is recorded with its value, and the keys before it in the same entry still take
  // effect.
  EXPECT_EQ(s.unsupported, (std::vector<std::string>{"initorbit=1/2"}));
  EXPECT_EQ(s.picture.passes, PassMode::one);
  EXPECT_EQ(s.picture.decomp, 256);
  // Without a fourth part the 16bit flag stays false.
  EXPECT_EQ(s.picture.potential, (PotentialKey{255, 820, 0, false}));
}

TEST(Par, ValuesOfEveryKey) {
  RenderSettings s;
  // With six values the last two are the third corner, which need not coincide with the default
  // (xmin, ymin).
  apply_key(s, "corners", "-1/1/-0.5/0.5/-0.9/-0.6");
  EXPECT_EQ(s.picture.corners, (Corners{-1, 1, -0.5, 0.5, -0.9, -0.6}));
  apply_key(s, "params", "1/2/3");
  EXPECT_EQ(s.picture.params[2], 3);
  // Parameters behind the given ones are zero.
  EXPECT_EQ(s.picture.params[3], 0);
  apply_key(s, "function", "cosh/ident");
  EXPECT_EQ(s.picture.functions[0], FunctionChoice::cosh);
  EXPECT_EQ(s.picture.functions[1], FunctionChoice::ident);
  // The third function was not given and keeps its default.
  EXPECT_EQ(s.picture.functions[2], FunctionChoice::sinh);
  apply_key(s, "outside", "tdis");
  EXPECT_EQ(s.picture.outside, OutsideMethod::tdis);
  apply_key(s, "outside", "-8");
  // A number selects the colour method and so replaces the tdis set just before.
  EXPECT_EQ(s.picture.outside, OutsideMethod::colour);
  EXPECT_EQ(s.picture.outside_colour, -8);
  apply_key(s, "logmap", "old");
  // The word "old" is stored as -1, a value that is not among those reported as not drawn.
  EXPECT_EQ(s.picture.logmap, -1);
  apply_key(s, "periodicity", "-3");
  EXPECT_EQ(s.picture.periodicity, -3);
  apply_key(s, "symmetry", "xyaxis");
  EXPECT_EQ(s.picture.forced_symmetry, SymmetryKind::xyaxis);
  apply_key(s, "colors", "@chroma");
  // A name without an extension gets ".map".
  EXPECT_EQ(*s.map_file, "chroma.map");
  apply_key(s, "colors", "@dir.x/pal.MAP");
  // The extension is kept in its own spelling, and the dot in the folder name plays no part.
  EXPECT_EQ(*s.map_file, "dir.x/pal.MAP");
  // float= is accepted and ignored, so it must leave no trace in the list checked below.
  apply_key(s, "float", "yes");
  apply_key(s, "bailout", "100");
  EXPECT_TRUE(s.unsupported.empty());
}

TEST(Par, BoundaryTracingAndItsFillColour) {
  RenderSettings s;
  // -1 stands for "normal", which is why colour 0 further down has to stay distinct from it.
  EXPECT_EQ(s.picture.fill_colour, -1);
  apply_key(s, "passes", "b");
  EXPECT_EQ(s.picture.passes, PassMode::boundary);
  apply_key(s, "fillcolor", "7");
  EXPECT_EQ(s.picture.fill_colour, 7);
  apply_key(s, "fillcolor", "normal");
  EXPECT_EQ(s.picture.fill_colour, -1);
  apply_key(s, "fillcolor", "0");
  EXPECT_EQ(s.picture.fill_colour, 0);
  EXPECT_TRUE(s.unsupported.empty());
  // The shipped inside colour 0 makes the successor refuse to trace.
  EXPECT_TRUE(boundary_tracing_refused(s.picture));
  // An inside colour other than 0 lifts the refusal; outside colour 0 then brings it back.
  apply_key(s, "inside", "5");
  EXPECT_FALSE(boundary_tracing_refused(s.picture));
  apply_key(s, "outside", "0");
  EXPECT_TRUE(boundary_tracing_refused(s.picture));
  // The outside colour is still 0 here: the refusal concerns boundary tracing only, not the other
  // pass modes.
  apply_key(s, "passes", "t");
  EXPECT_FALSE(boundary_tracing_refused(s.picture));
}

TEST(Par, PassesWithoutRulesOfTheirOwn) {
  // `reported` says whether the value must also show up in `unsupported`, which of these values
  // holds for "o" and "s" alone.
  struct Case {
    const char* value;
    PassMode mode;
    bool reported;
  };
  const Case cases[] = {
      {"1", PassMode::one, false}, {"2", PassMode::one, false},      {"3", PassMode::one, false},
      {"d", PassMode::one, false}, {"p", PassMode::guess, false},    {"o", PassMode::one, true},
      {"s", PassMode::one, true},  {"t", PassMode::tesseral, false},
  };
  for (const Case& c : cases) {
    // Fresh settings for each case, as `unsupported` only grows and would carry over the reports
    // of earlier ones.
    RenderSettings s;
    apply_key(s, "passes", c.value);
    EXPECT_EQ(s.picture.passes, c.mode) << c.value;
    EXPECT_EQ(s.unsupported.size(), c.reported ? 1u : 0u) << c.value;
  }
}

TEST(Par, InversionTakesARadiusAndACentre) {
  RenderSettings s;
  apply_key(s, "invert", "0.5/1/-2");
  EXPECT_EQ(s.picture.invert_radius, 0.5);
  EXPECT_EQ(s.picture.invert_centre, (Complex{1, -2}));
  // A radius given alone clears the centre set above, so the inversion does not keep 1/-2.
  apply_key(s, "invert", "2e-7");
  EXPECT_EQ(s.picture.invert_radius, 2e-7);
  EXPECT_FALSE(s.picture.invert_centre);
  EXPECT_TRUE(s.unsupported.empty());
}

TEST(Par, ColouringKeys) {
  RenderSettings s;
  // The reference is used again after the reset at the end, which works because the reset assigns
  // into this same Picture.
  Picture& p = s.picture;
  apply_key(s, "potential", "255/600.5/200/16bit");
  EXPECT_EQ(p.potential, (PotentialKey{255, 600.5, 200, true}));
  apply_key(s, "distest", "23/71/800/600");
  EXPECT_EQ(p.distest, (DistanceEstimatorKey{23, 71, 800, 600}));
  apply_key(s, "olddemmcolors", "y");
  EXPECT_TRUE(p.old_distest_colours);
  apply_key(s, "biomorph", "-5");
  EXPECT_EQ(p.biomorph, -5);
  apply_key(s, "bailout", "25");
  EXPECT_EQ(p.bailout, 25);
  apply_key(s, "decomp", "128/300");  // the second value is bailout=
  EXPECT_EQ(p.decomp, 128);
  // The 25 set by bailout= just before is overwritten, as both keys write one field.
  EXPECT_EQ(p.bailout, 300);
  apply_key(s, "ismand", "no");
  EXPECT_FALSE(p.ismand);
  apply_key(s, "inside", "-100");  // a colour, not epsiloncross
  EXPECT_EQ(p.inside, InsideMethod::colour);
  EXPECT_EQ(p.inside_colour, -100);
  // Finite attractors are never looked for in a formula: nothing to report.
  apply_key(s, "finattract", "yes");
  EXPECT_TRUE(keys_not_drawn(s).empty());
  apply_key(s, "initorbit", "0.1/0.2");
  // The earlier keys were all drawn or without effect, so the list holds this one entry.
  EXPECT_EQ(keys_not_drawn(s), std::vector<std::string>{"initorbit=0.1/0.2"});
  apply_key(s, "reset", "2004");
  // These keys were set above; the reset must return each of them to its default, with ismand back
  // at true.
  EXPECT_FALSE(p.potential.on());
  EXPECT_FALSE(p.distest.on());
  EXPECT_EQ(p.decomp, 0);
  EXPECT_EQ(p.biomorph, -1);
  EXPECT_TRUE(p.ismand);
}

// Potential draws a star trail's inside (everything) without the method.
TEST(Par, StarTrailIsReportedOnlyWithoutPotential) {
  RenderSettings s;
  apply_key(s, "inside", "startrail");
  EXPECT_EQ(keys_not_drawn(s), std::vector<std::string>{"inside=startrail"});
  // potential= arrives after the star trail, so the decision has to fall when the list is asked
  // for, not when the key is applied.
  apply_key(s, "potential", "255/900/600");
  EXPECT_TRUE(keys_not_drawn(s).empty());
}

// Ranges replace the logarithmic table, so an automatic one is not missed.
TEST(Par, RangesAreDrawnAndTakeThePlaceOfLogmap) {
  RenderSettings s;
  apply_key(s, "logmap", "2");
  EXPECT_EQ(keys_not_drawn(s), std::vector<std::string>{"logmap=2"});
  apply_key(s, "ranges", "0/-2/40/150");
  // The numbers are kept in order and with their signs; -2 is stored as given and not interpreted
  // at this stage.
  EXPECT_EQ(s.picture.ranges, (std::vector<std::int64_t>{0, -2, 40, 150}));
  EXPECT_TRUE(keys_not_drawn(s).empty());
  apply_key(s, "reset", "1960");
  EXPECT_TRUE(s.picture.ranges.empty());
}

struct Refusal {
  const char* key;
  const char* value;
  const char* message;
};

// What apply_key says when it refuses the value; "taken" when it does not.
std::string refusal(RenderSettings& s, const std::string& key, const std::string& value) {
  // Only KeyError is caught; another exception type would fail the test by itself.
  try {
    apply_key(s, key, value);
  } catch (const KeyError& e) {
    // The message is copied into the returned string before the exception object is gone.
    return e.what();
  }
  // A value that is wrongly accepted then fails the comparison with a readable text.
  return "taken";
}

TEST(Par, BadValuesAreErrors) {
  // One settings object serves all cases, since each expected message depends on nothing but the
  // key and the value. Note the two corners= cases: three values fail the general range of 4 to 6,
  // whereas five pass it and are stopped by the check for 4 or 6.
  RenderSettings s;
  const Refusal cases[] = {
      {"maxiter", "1", "maxiter=1: must be 2 or more"},
      {"maxiter", "x", "maxiter=x: not a whole number"},
      {"corners", "1/2/3", "corners=1/2/3: needs 4 to 6 values separated by '/'"},
      {"corners", "1/2/3/4/5", "corners=1/2/3/4/5: needs 4 or 6 values"},
      {"center-mag", "0/0/0", "center-mag=0/0/0: the magnification is 0"},
      {"function", "sin/foo", "function=sin/foo: unknown function 'foo'"},
      {"inside", "blue", "inside=blue: not a colour or a method"},
      {"outside", "300", "outside=300: not a colour or a method"},
      {"passes", "x", "passes=x: not one of 1, 2, 3, g, t, b, d, o, s, p"},
      {"periodicity", "256", "periodicity=256: not a number from -255 to 255"},
      {"symmetry", "xyz", "symmetry=xyz: not none, xaxis, yaxis, xyaxis, origin or pi"},
      {"params", "1/a", "params=1/a: 'a' is not a number"},
      {"fillcolor", "blue", "fillcolor=blue: not normal or a number"},
      {"invert", "1/2", "invert=1/2: needs 1 or 3 values"},
      {"invert", "1/2/3/4", "invert=1/2/3/4: needs 1 to 3 values separated by '/'"},
      {"invert", "1/x/0", "invert=1/x/0: 'x' is not a number"},
      {"viewwindows", "2/x",
       "viewwindows=2/x: not reduction/aspect/crop/width/height (numbers, "
       "crop yes or no)"},
      {"inside", "1.5", "inside=1.5: not a colour or a method"},
      {"potential", "255/600/0/8bit",
       "potential=255/600/0/8bit: not maxcolor/slope/bailout[/16bit]"},
      {"distest", "1/71.5", "distest=1/71.5: not whole numbers value[/width[/xdots/ydots]]"},
      {"decomp", "x", "decomp=x: not a whole number"},
      {"decomp", "256/100/1", "decomp=256/100/1: needs 1 to 2 values separated by '/'"},
      {"biomorph", "1.5", "biomorph=1.5: not a whole number"},
      {"bailout", "abc", "bailout=abc: 'abc' is not a number"},
      {"ismand", "maybe", "ismand=maybe: not yes or no"},
      {"ranges", "0/-1/7.5", "ranges=0/-1/7.5: not whole numbers separated by '/'"},
  };
  // One side is a std::string, so the texts are compared and not the pointers.
  for (const auto& c : cases) EXPECT_EQ(refusal(s, c.key, c.value), c.message);
}

TEST(Par, NumbersThatAreNotFiniteAreRefusedWithTheirKey) {
  RenderSettings s;
  // Two ways lead to a refusal here: words such as "nan" and "inf", which the number parsers
  // accept, and decimals that overflow. The magnification is read as long double, so its case uses
  // 1e99999, which overflows that type too, where 1e999 is enough for a double. The maxiter cases
  // separate a number too large for int from one too large for 64 bits.
  const Refusal cases[] = {
      {"corners", "nan/1/-1/1", "corners=nan/1/-1/1: 'nan' is not a finite number"},
      {"corners", "-2/2/-1.5/1.5/inf/0",
       "corners=-2/2/-1.5/1.5/inf/0: 'inf' is not a finite number"},
      {"corners", "-2/1e999/-1/1", "corners=-2/1e999/-1/1: '1e999' is not a finite number"},
      {"center-mag", "nan/0/1", "center-mag=nan/0/1: 'nan' is not a finite number"},
      {"center-mag", "0/-infinity/1",
       "center-mag=0/-infinity/1: '-infinity' is not a finite number"},
      {"center-mag", "0/0/inf", "center-mag=0/0/inf: 'inf' is not a finite number"},
      {"center-mag", "0/0/1e99999", "center-mag=0/0/1e99999: '1e99999' is not a finite number"},
      {"center-mag", "0/0/1/nan", "center-mag=0/0/1/nan: 'nan' is not a finite number"},
      {"center-mag", "0/0/1/1/0/-nan", "center-mag=0/0/1/1/0/-nan: '-nan' is not a finite number"},
      {"params", "1/nan(0x7)", "params=1/nan(0x7): 'nan(0x7)' is not a finite number"},
      {"params", "0/0/0/0/0/0/0/0/0/-inf",
       "params=0/0/0/0/0/0/0/0/0/-inf: '-inf' is not a finite number"},
      {"proximity", "infinity", "proximity=infinity: 'infinity' is not a finite number"},
      {"maxiter", "2147483648", "maxiter=2147483648: must be 2147483647 or less"},
      {"maxiter", "99999999999999999999", "maxiter=99999999999999999999: not a whole number"},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal(s, c.key, c.value), c.message);
  // The largest and the smallest numbers a double holds are still numbers.
  apply_key(s, "params", "1.7976931348623157e308/-4.9e-324");
  EXPECT_EQ(s.picture.params[0], 1.7976931348623157e308);
  // This is the smallest subnormal double. The C library may flag a range error for such results,
  // so a parser that treated the flag alone as failure would lose it.
  EXPECT_EQ(s.picture.params[1], -4.9e-324);
  // The largest int is the last value allowed; one more is refused in the cases above.
  apply_key(s, "maxiter", "2147483647");
  EXPECT_EQ(s.picture.maxiter, 2147483647);
}

// Answers a formula search from two tables. The tests add rows between calls to make further
// places succeed, and the finder itself keeps no other state.
class TableFinder : public FormulaFinder {
 public:
  std::vector<std::pair<std::string, std::string>> entries;  // file, name
  std::map<std::string, std::vector<CollectionEntry>> collections;
  std::string existing_file(const std::string& path) override {
    // Compares ignoring case but returns the spelling in the table, which holds() then needs
    // exactly. An empty string means that there is no such file.
    for (const auto& e : entries)
      if (to_lower(e.first) == to_lower(path)) return e.first;
    return "";
  }
  bool holds(const std::string& file, const std::string& name) override {
    for (const auto& e : entries) {
      // Unlike existing_file, this compares both texts exactly.
      if (e.first == file && e.second == name) return true;
    }
    return false;
  }
  std::vector<CollectionEntry> collection_entries(const std::string& folder,
                                                  const std::string& name) override {
    // Keys have the form "folder|name"; a pair without a row gives an empty list.
    auto it = collections.find(folder + "|" + name);
    return it == collections.end() ? std::vector<CollectionEntry>{} : it->second;
  }
};

// Works from the weakest place to the strongest: each step adds a better match while the earlier
// ones stay in the tables, so each result shows that the new place comes before those below it.
TEST(FormulaSearch, FollowsTheSuccessorsOrder) {
  FormulaSearch s{"lib/my.frm", "Mand", "pars/set.par", {"f1", "f2"}};
  TableFinder f;
  EXPECT_FALSE(locate_formula(s, f));
  f.collections["f2|Mand"] = {{"f2/_m.frm", 0, "other.frm"}, {"f2/_m_dup.frm", 1, "MY.FRM"}};
  // Both collection entries hold the formula, and the second wins because its tag MY.FRM equals
  // the wanted my.frm when case is ignored. Its number 1 is carried into the location.
  EXPECT_EQ(*locate_formula(s, f), (FormulaLocation{"f2/_m_dup.frm", "Mand", 1}));
  f.collections["f2|Mand"][1].source_tag = "third.frm";
  // With no tag matching, the first entry of the collection is taken.
  EXPECT_EQ(*locate_formula(s, f), (FormulaLocation{"f2/_m.frm", "Mand", 0}));
  f.entries.push_back({"f2/my.frm", "Mand"});
  // A plain file in a search folder beats the collections there. It is looked up as my.frm,
  // without the lib/ of the wanted path.
  EXPECT_EQ(*locate_formula(s, f), (FormulaLocation{"f2/my.frm", "Mand", 0}));
  f.entries.push_back({"f1/my.frm", "Mand"});
  // Folders are tried in the order given, so f1 comes before f2.
  EXPECT_EQ(*locate_formula(s, f), (FormulaLocation{"f1/my.frm", "Mand", 0}));
  f.entries.push_back({"pars/set.par", "frm:Mand"});
  // Formulas inside the parameter file carry the prefix "frm:", and the returned name includes it.
  EXPECT_EQ(*locate_formula(s, f), (FormulaLocation{"pars/set.par", "frm:Mand", 0}));
  f.entries.push_back({"pars/lib/my.frm", "Mand"});
  // The wanted path, with its lib/, is also taken relative to the folder of the parameter file.
  EXPECT_EQ(*locate_formula(s, f), (FormulaLocation{"pars/lib/my.frm", "Mand", 0}));
  f.entries.push_back({"lib/my.frm", "Mand"});
  std::vector<std::string> tried;
  EXPECT_EQ(*locate_formula(s, f, &tried), (FormulaLocation{"lib/my.frm", "Mand", 0}));
  // The path as given comes first of all, and the search ends there, so no other place appears in
  // the list.
  EXPECT_EQ(tried, std::vector<std::string>{"lib/my.frm"});
}

}  // namespace
}  // namespace tessera::render
