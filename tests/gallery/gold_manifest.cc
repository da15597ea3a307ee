/*
 * Reads the manifest a line at a time: JsonReader parses the line by recursive descent into a tree
 * of Json values, and case_of picks the fields of a GoldCase out of the tree and checks them. The
 * reader holds a view of its line and a position that moves forward; the strings it returns are
 * copies, so the cases do not depend on the input bytes. Errors are thrown as ManifestError
 * without a line number, which read_manifest adds. Members that case_of does not ask for are
 * ignored.
 */
#include "gallery/gold_manifest.h"

#include <cstdio>
#include <cstdlib>

namespace tessera::golds {

namespace {

// A JSON value, as much of JSON as one line of the manifest uses.
struct Json {
  // Tells which of the fields below holds the value; the others keep their defaults.
  enum class Kind { null, boolean, number, string, array, object } kind = Kind::null;
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<Json> items;
  std::vector<std::pair<std::string, Json>> members;

  // The first member wins if a name is repeated. A value that is not an object has no members and
  // gives nullptr, like a missing name. The pointer is valid only as long as this object.
  const Json* member(std::string_view name) const {
    for (const auto& [k, v] : members)
      if (k == name) return &v;
    return nullptr;
  }
};

class JsonReader {
 public:
  explicit JsonReader(std::string_view s) : s_(s) {}

  Json document() {
    Json v = value();
    space();
    // Without this test a second object on the same line would be dropped unnoticed.
    if (at_ != s_.size()) fail("text after the value");
    return v;
  }

 private:
  [[noreturn]] void fail(const std::string& what) {
    // at_ counts from 0 and the message from 1, so an error at the very start is at column 1.
    throw ManifestError(what + " at column " + std::to_string(at_ + 1));
  }
  // Skips the \r of a CRLF line but no newline, since read_manifest has already split there.
  void space() {
    while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\r')) ++at_;
  }
  // Spaces are skipped even when c does not follow; only c itself is left in place.
  bool take(char c) {
    space();
    if (at_ < s_.size() && s_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  void expect(char c) {
    if (!take(c)) fail(std::string("expected '") + c + "'");
  }
  // Matches a prefix only: in truex the x is left over and refused by whatever reads next.
  bool word(std::string_view w) {
    if (s_.substr(at_, w.size()) != w) return false;
    at_ += w.size();
    return true;
  }

  // The first character decides the kind. After a comma another member or item is required, so
  // [1,] is refused at the bracket.
  Json value() {
    space();
    if (at_ >= s_.size()) fail("expected a value");
    Json v;
    char c = s_[at_];
    if (c == '{') {
      ++at_;
      v.kind = Json::Kind::object;
      if (take('}')) return v;
      do {
        // string() expects to stand on the quote and skips no spaces itself.
        space();
        std::string name = string();
        expect(':');
        v.members.emplace_back(std::move(name), value());
      } while (take(','));
      expect('}');
    } else if (c == '[') {
      ++at_;
      v.kind = Json::Kind::array;
      if (take(']')) return v;
      do v.items.push_back(value());
      while (take(','));
      expect(']');
    } else if (c == '"') {
      v.kind = Json::Kind::string;
      v.text = string();
    } else if (word("true")) {
      v.kind = Json::Kind::boolean;
      v.boolean = true;
    } else if (word("false")) {
      v.kind = Json::Kind::boolean;
    } else if (word("null")) {
      v.kind = Json::Kind::null;
    } else {
      std::string digits;
      while (at_ < s_.size() &&
             std::string_view("+-.eE0123456789").find(s_[at_]) != std::string_view::npos)
        digits += s_[at_++];
      char* end = nullptr;
      v.kind = Json::Kind::number;
      v.number = std::strtod(digits.c_str(), &end);
      // strtod has to use up everything gathered: 1-2 stops at the minus and is refused. Empty
      // digits need their own test, because there *end is 0 as well.
      if (digits.empty() || *end != 0) fail("expected a value");
    }
    return v;
  }

  // Four hex digits give at most 0xFFFF, so three bytes are enough. 0xE9 takes the middle branch:
  // 0xC0 | 3 is C3 and 0x80 | 0x29 is A9.
  void append_utf8(std::string& out, unsigned code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  std::string string() {
    if (at_ >= s_.size() || s_[at_] != '"') fail("expected a string");
    ++at_;
    std::string out;
    for (;;) {
      if (at_ >= s_.size()) fail("unterminated string");
      char c = s_[at_++];
      if (c == '"') return out;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= s_.size()) fail("unterminated string");
      char e = s_[at_++];
      switch (e) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'u': {
          // at_ never passes the end, so the subtraction cannot wrap.
          if (s_.size() - at_ < 4) fail("short \\u escape");
          unsigned code = 0;
          // The four digits are copied because sscanf needs a terminated string, which a view is
          // not.
          if (std::sscanf(std::string(s_.substr(at_, 4)).c_str(), "%4x", &code) != 1)
            fail("bad \\u escape");
          at_ += 4;
          append_utf8(out, code);
          break;
        }
        default: out += e;  // \" \\ \/
      }
    }
  }

  std::string_view s_;
  std::size_t at_ = 0;
};

// null counts as missing: "" for an optional field, an error for a required one. A value of
// another type is an error for both.
std::string text_of(const Json& object, std::string_view name, bool required) {
  const Json* v = object.member(name);
  if (v && v->kind == Json::Kind::string) return v->text;
  if (required || (v && v->kind != Json::Kind::null))
    throw ManifestError("\"" + std::string(name) + "\" is not a string");
  return "";
}

// Only a literal true sets a flag; missing, null or of another type, it is false.
bool flag_of(const Json& object, std::string_view name) {
  const Json* v = object.member(name);
  return v && v->kind == Json::Kind::boolean && v->boolean;
}

GoldCase case_of(const Json& o) {
  if (o.kind != Json::Kind::object) throw ManifestError("not an object");
  GoldCase c;
  c.id = text_of(o, "id", true);
  c.par = text_of(o, "par", false);
  c.entry = text_of(o, "entry", true);
  c.formula_file = text_of(o, "formula_file", true);
  c.formula = text_of(o, "formula", true);
  c.gif = text_of(o, "gif", true);
  std::string size = text_of(o, "size", true);
  char extra = 0;
  // The %c catches text after the height: 8x6 converts two values, 8x6a three and 8 by 6 only one,
  // and just two are accepted.
  if (std::sscanf(size.c_str(), "%dx%d%c", &c.width, &c.height, &extra) != 2 || c.width < 1 ||
      c.height < 1)
    throw ManifestError("\"size\" is not WIDTHxHEIGHT");
  if (const Json* keys = o.member("keys")) {
    // A value that is not an array has no items, so it adds no keys.
    for (const Json& k : keys->items) c.keys.push_back(k.text);
  }
  if (const Json* values = o.member("key_values")) {
    for (const auto& [k, v] : values->members) c.key_values.emplace_back(k, v.text);
  }
  c.single_colour = flag_of(o, "single_colour");
  if (const Json* n = o.member("colours_used"); n && n->kind == Json::Kind::number)
    c.colours_used = static_cast<int>(n->number);
  c.formula_substituted = flag_of(o, "formula_substituted");
  // An empty text still sets par_text and so passes the check at the end, unlike a missing one.
  if (const Json* text = o.member("par_text"); text && text->kind == Json::Kind::string)
    c.par_text = text->text;
  if (const Json* s = o.member("id_seconds"); s && s->kind == Json::Kind::number)
    c.id_seconds = s->number;
  if (c.par.empty() && !c.par_text) throw ManifestError("neither \"par\" nor \"par_text\"");
  return c;
}

}  // namespace

std::vector<GoldCase> read_manifest(std::string_view bytes) {
  std::vector<GoldCase> cases;
  int line_number = 0;
  while (!bytes.empty()) {
    std::size_t nl = bytes.find('\n');
    // When the last line has no newline, nl is npos and substr takes all that is left.
    std::string_view line = bytes.substr(0, nl);
    bytes = nl == std::string_view::npos ? std::string_view() : bytes.substr(nl + 1);
    ++line_number;
    // Blank lines are skipped after they are counted, so the number in an error fits the file.
    if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;
    try {
      cases.push_back(case_of(JsonReader(line).document()));
    } catch (const ManifestError& e) {
      throw ManifestError("manifest line " + std::to_string(line_number) + ": " + e.what());
    }
  }
  return cases;
}

}  // namespace tessera::golds
