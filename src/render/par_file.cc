/*
 * Finds entries in the text of a parameter file, splits a body into key and value pairs, and
 * applies each pair to a RenderSettings. One scanner serves the three lookup functions; parse_keys
 * then flattens comments and continued lines before it cuts the text at blanks. apply_key picks
 * the action by key name, and order counts: a later key overrides an earlier one, and reset puts
 * the picture back to its built-in defaults. A value that cannot be taken ends in a KeyError,
 * while keys that are understood but not drawn gather in `unsupported`, which keys_not_drawn
 * filters once the last key is in.
 */
#include "render/par_file.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "render/colour_ranges.h"

namespace tessera::render {

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

// Folds ASCII letters only, so the result does not depend on the locale.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lower(c);
  return out;
}

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (lower(a[k]) != lower(b[k])) return false;
  }
  return true;
}

// Calls found(entry) for every entry of the file while it returns true.
// Returns the offset of the name of an entry whose body is never closed,
// npos when there is none.
template <class Found>
std::size_t scan_entries(std::string_view bytes, Found found) {
  // `pos` is at the start of a line or just behind the '}' of the previous entry.
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    // Either character ends a line, so "\r\n" yields an extra empty line, which the header test
    // below skips.
    std::size_t eol = bytes.find_first_of("\r\n", pos);
    if (eol == std::string_view::npos) eol = bytes.size();
    std::string_view line = bytes.substr(pos, eol - pos);
    std::size_t at = 0;
    while (at < line.size() && blank(line[at])) ++at;
    // A name also stops at '(' or '{', so "Mand(x) {" and "Mand{" both give "Mand".
    std::size_t name_end = line.find_first_of(" \t(;{", at);
    if (name_end == std::string_view::npos) name_end = line.size();
    std::size_t brace = line.find('{', at);
    std::size_t semicolon = line.find(';', at);
    // A header needs a name and a '{' on the same line, with no ';' before the brace. Other lines
    // are passed over, including one that begins with '{' or '(' and so has an empty name.
    if (at == line.size() || line[at] == ';' || brace == std::string_view::npos ||
        (semicolon != std::string_view::npos && semicolon < brace) || name_end == at) {
      pos = eol + 1;
      continue;
    }
    std::string_view name = line.substr(at, name_end - at);
    // The body runs to the first '}' outside a comment.
    std::size_t p = pos + brace + 1;
    // Starts false because the header test has ruled out a ';' before the brace. Inside the body a
    // ';' hides a '}' up to the end of its line, and a further '{' has no meaning, so braces do
    // not nest.
    bool in_comment = false;
    std::size_t close = std::string_view::npos;
    for (; p < bytes.size(); ++p) {
      char c = bytes[p];
      if (c == '\n' || c == '\r')
        in_comment = false;
      else if (c == ';')
        in_comment = true;
      else if (c == '}' && !in_comment) {
        close = p;
        break;
      }
    }
    // The unclosed entry is not passed to `found`, and nothing after it is looked at, since its
    // body has swallowed the rest of the text.
    if (close == std::string_view::npos) return pos + at;
    // Stopping early also gives npos, so that result only means "no unclosed entry" when `found`
    // let the scan run to the end.
    if (!found(ParEntry{name, pos + at, pos + brace, close})) return std::string_view::npos;
    // Continues on the same line, so "a { } b { }" holds two entries.
    pos = close + 1;
  }
  return std::string_view::npos;
}

std::vector<std::string> slash_values(const std::string& key, const std::string& value,
                                      std::size_t min, std::size_t max) {
  // Callers may index the first `min` parts without a check; parts beyond that need a look at the
  // size.
  std::vector<std::string> parts = split_slashes(value);
  if (parts.size() < min || parts.size() > max) {
    throw KeyError(key + "=" + value + ": needs " + std::to_string(min) +
                   (min == max ? "" : " to " + std::to_string(max)) + " values separated by '/'");
  }
  return parts;
}

// A number the picture can be drawn with: NaN and infinity (also a decimal
// too large for a double) would make every pixel the same colour unnoticed.
double number(const std::string& key, const std::string& value, const std::string& part) {
  // `part` is what gets parsed; `key` and `value` serve the message, which quotes the whole
  // setting next to the part at fault.
  double v = 0;
  if (!parse_double(part, v))
    throw KeyError(key + "=" + value + ": '" + part + "' is not a number");
  // Needed besides the parse, because parse_double accepts texts such as "nan" and "inf".
  if (!std::isfinite(v))
    throw KeyError(key + "=" + value + ": '" + part + "' is not a finite number");
  return v;
}

std::int64_t whole(const std::string& key, const std::string& value) {
  // A number too large for 64 bits fails the parse and gets the same message as a text that is no
  // number.
  std::int64_t v = 0;
  if (!parse_long(value, v)) throw KeyError(key + "=" + value + ": not a whole number");
  return v;
}

constexpr std::string_view kUnsupported[] = {"initorbit"};

// Keys that change nothing in a picture of type=formula (finite attractors
// are found for built-in types only).
constexpr std::string_view kNoEffect[] = {
    "float",   "video", "savename", "cyclerange", "textcolors", "batch",     "overwrite",
    "makedoc", "sound", "showdot",  "orbitdelay", "comment",    "finattract"};

bool yes_or_no(const std::string& key, const std::string& value) {
  // The comparison is exact: parse_keys has already lower-cased the value, and a caller that skips
  // it must do the same.
  if (value == "yes" || value == "y") return true;
  if (value == "no" || value == "n") return false;
  throw KeyError(key + "=" + value + ": not yes or no");
}

}  // namespace

std::optional<std::string> find_par_entry(std::string_view bytes, std::string_view name) {
  std::optional<std::string> result;
  // Returning false at the first match ends the scan, so of two entries with the same name the
  // earlier one wins. The body is copied and does not depend on `bytes` afterwards.
  scan_entries(bytes, [&](const ParEntry& e) {
    if (!same_name(e.name, name)) return true;
    result = std::string(e.body(bytes));
    return false;
  });
  return result;
}

std::vector<std::string> par_entry_names(std::string_view bytes) {
  std::vector<std::string> names;
  scan_entries(bytes, [&](const ParEntry& e) {
    names.emplace_back(e.name);
    return true;
  });
  return names;
}

// The names in the result are views into `bytes`, which must outlive them. `unclosed` is written
// in either case, with npos when the last entry is closed.
std::vector<ParEntry> par_entries(std::string_view bytes, std::size_t* unclosed) {
  std::vector<ParEntry> entries;
  std::size_t open = scan_entries(bytes, [&](const ParEntry& e) {
    entries.push_back(e);
    return true;
  });
  if (unclosed) *unclosed = open;
  return entries;
}

KeyList parse_keys(std::string_view body) {
  // Lines without comments, a trailing '\' joining the next line (less its
  // leading blanks).
  std::string text;
  std::size_t pos = 0;
  bool joining = false;
  // With <= an empty body still makes one pass, and `pos` ends up one past the size, which stops
  // the loop.
  while (pos <= body.size()) {
    std::size_t eol = body.find('\n', pos);
    if (eol == std::string_view::npos) eol = body.size();
    std::string_view line = body.substr(pos, eol - pos);
    pos = eol + 1;
    std::size_t semicolon = line.find(';');
    if (semicolon != std::string_view::npos) line = line.substr(0, semicolon);
    while (!line.empty() && (line.back() == '\r' || blank(line.back()))) line.remove_suffix(1);
    if (joining) {
      while (!line.empty() && blank(line.front())) line.remove_prefix(1);
    }
    // Blanks and '\r' are already trimmed here; a '\' followed by them would otherwise be missed.
    joining = !line.empty() && line.back() == '\\';
    if (joining) line.remove_suffix(1);
    text += line;
    // The blank keeps the last key of one line apart from the first of the next. A joined line
    // gets none, so a value cut in two grows together again.
    if (!joining) text += ' ';
  }
  KeyList keys;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && (blank(text[at]) || text[at] == '\r')) ++at;
    if (at >= text.size()) break;
    std::size_t end = at;
    while (end < text.size() && !blank(text[end]) && text[end] != '\r') ++end;
    std::string token = text.substr(at, end - at);
    at = end;
    // Only the first '=' splits; later ones belong to the value. A bare word such as "reset"
    // becomes a key with an empty value.
    std::size_t eq = token.find('=');
    std::string key = lowered(token.substr(0, eq));
    std::string value = eq == std::string::npos ? "" : token.substr(eq + 1);
    // Case carries meaning in these values: in a colour list 'A' is 10 and 'a' is 38, and file and
    // formula names are kept as written.
    if (key != "colors" && key != "map" && key != "formulafile" && key != "formulaname") {
      value = lowered(value);
    }
    keys.emplace_back(std::move(key), std::move(value));
  }
  return keys;
}

int version_from_reset(std::string_view value) {
  std::int64_t v = 0;
  // A bare reset, a text that is no number and 0 all mean version 1730.
  if (value.empty() || !parse_long(value, v) || v == 0) return 1730;
  return static_cast<int>(v);
}

// reset: the built-in defaults, but for what the entry and the picture
// size set.
void apply_reset(RenderSettings& s, const std::string& value) {
  Picture& p = s.picture;
  Picture fresh = built_in_defaults();
  // The whole picture is replaced below, so a field that has to survive a reset must be copied
  // into `fresh` here.
  fresh.width = p.width;
  fresh.height = p.height;
  fresh.formula_symmetry = p.formula_symmetry;
  fresh.reads_before_set = p.reads_before_set;
  fresh.version = version_from_reset(value);
  p = fresh;
  // Colours given before the reset are dropped. The type, the formula file and name, the view
  // windows and the unsupported list stay.
  s.colors.reset();
  s.map_file.reset();
}

// corners=xmin/xmax/ymin/ymax[/x3rd/y3rd]
Corners corners_value(const std::string& key, const std::string& value) {
  auto parts = slash_values(key, value, 4, 6);
  // Five values pass the range check above but give the third corner only one coordinate.
  if (parts.size() == 5) throw KeyError(key + "=" + value + ": needs 4 or 6 values");
  Corners c;
  c.xmin = number(key, value, parts[0]);
  c.xmax = number(key, value, parts[1]);
  c.ymin = number(key, value, parts[2]);
  c.ymax = number(key, value, parts[3]);
  // Without a third corner it lies at (xmin, ymin), which keeps the picture an upright rectangle:
  // -1/1/-0.5/0.5 gives x3rd = -1 and y3rd = -0.5.
  c.x3rd = parts.size() == 6 ? number(key, value, parts[4]) : c.xmin;
  c.y3rd = parts.size() == 6 ? number(key, value, parts[5]) : c.ymin;
  return c;
}

// center-mag=x/y/mag[/xmag factor/rotation/skew], as corners.
Corners center_mag_value(const std::string& key, const std::string& value) {
  auto parts = slash_values(key, value, 3, 6);
  CenterMag cm;
  cm.xc = number(key, value, parts[0]);
  cm.yc = number(key, value, parts[1]);
  char* end = nullptr;
  // Read as long double, not through number(), so where that type is wider a magnification beyond
  // the range of double is accepted.
  cm.mag = std::strtold(parts[2].c_str(), &end);
  // For an empty text strtold reads nothing and *end is '\0' as well, hence the separate test.
  if (parts[2].empty() || *end != '\0')
    throw KeyError(key + "=" + value + ": '" + parts[2] + "' is not a number");
  if (!std::isfinite(cm.mag))
    throw KeyError(key + "=" + value + ": '" + parts[2] + "' is not a finite number");
  if (cm.mag == 0) throw KeyError(key + "=" + value + ": the magnification is 0");
  if (parts.size() > 3) cm.xmag_factor = number(key, value, parts[3]);
  if (parts.size() > 4) cm.rotation = number(key, value, parts[4]);
  if (parts.size() > 5) cm.skew = number(key, value, parts[5]);
  // Converted at once, so corners= and center-mag= write the same field and the later key wins.
  return corners_from_center_mag(cm);
}

// invert=radius[/x/y]; a radius of 0 turns inversion off.
void set_inversion(Picture& p, const std::string& key, const std::string& value) {
  auto parts = slash_values(key, value, 1, 3);
  if (parts.size() == 2) throw KeyError(key + "=" + value + ": needs 1 or 3 values");
  p.invert_radius = number(key, value, parts[0]);
  // Without this a new radius given alone would keep the centre of an earlier invert=.
  p.invert_centre.reset();
  if (parts.size() == 3)
    p.invert_centre = Complex{number(key, value, parts[1]), number(key, value, parts[2])};
}

void set_functions(Picture& p, const std::string& key, const std::string& value) {
  auto parts = slash_values(key, value, 1, 4);
  // Only the slots given change: cosh/ident sets the first two and leaves the others as they were,
  // unlike params=, which clears its list first.
  for (std::size_t k = 0; k < parts.size(); ++k) {
    auto f = function_choice(parts[k]);
    if (!f) throw KeyError(key + "=" + value + ": unknown function '" + parts[k] + "'");
    p.functions[k] = *f;
  }
}

// colors=@name names a map file (".map" added when the name has no
// extension); anything else is a list of colours.
void set_colors(RenderSettings& s, const std::string& value) {
  if (!value.empty() && value[0] == '@') {
    std::string name = value.substr(1);
    // The search for '.' starts behind the last slash, so the dot in "dir.x/pal" is not taken for
    // an extension and the name becomes "dir.x/pal.map".
    std::size_t slash = name.find_last_of("/\\");
    if (name.find('.', slash == std::string::npos ? 0 : slash + 1) == std::string::npos)
      name += ".map";
    s.map_file = name;
    // A list and a map file exclude each other; whichever key comes last clears the other.
    s.colors.reset();
  } else {
    s.colors = value;
    s.map_file.reset();
  }
}

std::vector<std::string> keys_not_drawn(const RenderSettings& s) {
  std::vector<std::string> keys;
  // Filtered here and not in apply_key, because potential= or ranges= may come after the key it
  // makes irrelevant.
  for (const auto& k : s.unsupported) {
    // Potential colours every point of a star trail as inside (the trail
    // never stops at escape), whatever the method would make of it.
    if (k == "inside=startrail" && s.picture.potential.on()) continue;
    // Ranges take the place of any logarithmic table, an automatic one too.
    if (k.starts_with("logmap=") && !s.picture.ranges.empty()) continue;
    keys.push_back(k);
  }
  return keys;
}

void apply_key(RenderSettings& s, const std::string& key, const std::string& value) {
  // This reference stays valid through a reset, which assigns into the same Picture.
  Picture& p = s.picture;
  for (auto k : kUnsupported) {
    if (key == k) {
      s.unsupported.push_back(value.empty() ? key : key + "=" + value);
      return;
    }
  }
  for (auto k : kNoEffect) {
    // Returns before the value is looked at, so no value of these keys is an error.
    if (key == k) return;
  }
  if (key == "reset") {
    apply_reset(s, value);
  } else if (key == "type") {
    s.type = value;
  } else if (key == "formulafile") {
    s.formula_file = value;
  } else if (key == "formulaname") {
    s.formula_name = value;
  } else if (key == "corners") {
    p.corners = corners_value(key, value);
  } else if (key == "center-mag") {
    p.corners = center_mag_value(key, value);
  } else if (key == "params") {
    auto parts = slash_values(key, value, 1, 10);
    // Parameters left out become 0 instead of keeping the values of an earlier params=.
    p.params.fill(0);
    for (std::size_t k = 0; k < parts.size(); ++k) p.params[k] = number(key, value, parts[k]);
  } else if (key == "function") {
    set_functions(p, key, value);
  } else if (key == "maxiter") {
    // Checked as a 64-bit number before the cast, so 2147483648 is refused and does not wrap to a
    // negative int.
    std::int64_t n = whole(key, value);
    if (n < 2) throw KeyError(key + "=" + value + ": must be 2 or more");
    if (n > 2147483647) throw KeyError(key + "=" + value + ": must be 2147483647 or less");
    p.maxiter = static_cast<int>(n);
  } else if (key == "inside") {
    if (!set_inside(p, value)) throw KeyError(key + "=" + value + ": not a colour or a method");
    if (p.inside == InsideMethod::startrail) s.unsupported.push_back("inside=startrail");
  } else if (key == "outside") {
    if (!set_outside(p, value)) throw KeyError(key + "=" + value + ": not a colour or a method");
  } else if (key == "logmap") {
    if (!set_logmap(p, value)) throw KeyError(key + "=" + value + ": not yes, old or a number");
    // The "logmap=" prefix must stay in this text, since keys_not_drawn recognises the entry by
    // it.
    if (p.logmap == 2 || p.logmap == -2) s.unsupported.push_back(key + "=" + value);
  } else if (key == "ranges") {
    auto r = ranges_from_text(value);
    if (!r) throw KeyError(key + "=" + value + ": not whole numbers separated by '/'");
    p.ranges = std::move(*r);
  } else if (key == "periodicity") {
    if (!set_periodicity(p, value))
      throw KeyError(key + "=" + value + ": not a number from -255 to 255");
  } else if (key == "passes") {
    if (!set_passes(p, value))
      throw KeyError(key + "=" + value + ": not one of 1, 2, 3, g, t, b, d, o, s, p");
    // Both values are valid and set a pass mode; they are reported because their own way of
    // drawing is not carried out.
    if (value == "o" || value == "s") s.unsupported.push_back(key + "=" + value);
  } else if (key == "viewwindows") {
    s.view_windows = parse_view_windows(value);
    if (!s.view_windows) {
      throw KeyError(key + "=" + value +
                     ": not reduction/aspect/crop/width/height (numbers, crop yes or no)");
    }
    s.view_windows_text = value;
  } else if (key == "invert") {
    set_inversion(p, key, value);
  } else if (key == "fillcolor") {
    if (!set_fill_colour(p, value)) throw KeyError(key + "=" + value + ": not normal or a number");
  } else if (key == "symmetry") {
    auto kind = forced_symmetry_name(value);
    if (!kind) throw KeyError(key + "=" + value + ": not none, xaxis, yaxis, xyaxis, origin or pi");
    p.forced_symmetry = *kind;
  } else if (key == "proximity") {
    p.proximity = number(key, value, value);
  } else if (key == "rseed") {
    // Keeps the low 32 bits: -1 becomes 4294967295.
    p.random_seed = static_cast<std::uint32_t>(whole(key, value));
  } else if (key == "potential") {
    auto k = potential_from_text(value);
    if (!k) throw KeyError(key + "=" + value + ": not maxcolor/slope/bailout[/16bit]");
    p.potential = *k;
  } else if (key == "distest") {
    auto k = distest_from_text(value);
    if (!k) throw KeyError(key + "=" + value + ": not whole numbers value[/width[/xdots/ydots]]");
    p.distest = *k;
  } else if (key == "olddemmcolors") {
    p.old_distest_colours = yes_or_no(key, value);
  } else if (key == "decomp") {
    auto parts = slash_values(key, value, 1, 2);
    p.decomp = whole(key, parts[0]);
    // The optional second value shares its field with bailout=, so the later of the two keys
    // decides.
    if (parts.size() > 1) p.bailout = number(key, value, parts[1]);
  } else if (key == "biomorph") {
    p.biomorph = whole(key, value);
  } else if (key == "bailout") {
    p.bailout = number(key, value, value);
  } else if (key == "ismand") {
    p.ismand = yes_or_no(key, value);
  } else if (key == "bailoutest") {
    // Nothing is stored: "mod" needs no report, and another test is only recorded as not drawn.
    if (value != "mod") s.unsupported.push_back(key + "=" + value);
  } else if (key == "colors") {
    set_colors(s, value);
  } else if (key == "map") {
    // Taken as written; unlike colors=@name, no ".map" is added.
    s.map_file = value;
    s.colors.reset();
  }
  // Other keys do not concern a picture of type=formula.
}

}  // namespace tessera::render
