// A formula engine that knows only the hand-coded formulas of
// fake_machines.h: an entry NAME of a file (any body) is drawn as the fake
// formula of that name. For the development driver and the command's tests.
#pragma once

#include <cstdint>
#include <string>

#include "gallery/render_command.h"
#include "platform/platform.h"
#include "render/fake_machines.h"
#include "render/par_file.h"

namespace tessera::render::fake {

// Answers the engine's questions from a file's entry names and draws with compiled-in machines, so
// an entry's body has no effect on the picture. holds reads the file and wants both an entry of
// that name and a hand-coded formula for it. load looks at the name alone and does not open the
// file. Both pass the name through plain, so they agree on which formula it means. The platform is
// kept by reference and must outlive the engine.
class FakeEngine : public gallery::FormulaEngine {
 public:
  explicit FakeEngine(Platform& platform) : platform_(platform) {}

  std::string existing_file(const std::string& path) override {
    return existing_file_ignoring_case(platform_, path);
  }
  bool holds(const std::string& file, const std::string& name) override {
    std::string bytes;
    if (!read(file, bytes)) return false;
    // The entry is sought under the name as given, "frm:" included; only the formula lookup uses
    // the plain name.
    return find_par_entry(bytes, name).has_value() && known(plain(name));
  }
  std::vector<CollectionEntry> collection_entries(const std::string&, const std::string&) override {
    return {};
  }
  std::unique_ptr<gallery::LoadedFormula> load(const FormulaLocation& where,
                                               std::string& message) override {
    std::unique_ptr<gallery::LoadedFormula> loaded;
    // The formula object serves only for its type, from which the machine, symmetry and flag are
    // taken. When no formula has the name, loaded stays null.
    with_formula(plain(where.name), [&](auto formula) {
      using F = decltype(formula);
      loaded = gallery::make_machine_formula<Machine<F>>(
          std::string(F::symmetry), F::reads_before_set, [] { return Machine<F>(); });
    });
    if (!loaded) message = "no hand-coded formula " + where.name;
    return loaded;
  }

 private:
  // Lower case comes first, so "FRM:Mandel" also loses its prefix and becomes "mandel". Only ASCII
  // letters change.
  static std::string plain(std::string name) {
    for (char& c : name) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (name.compare(0, 4, "frm:") == 0) name = name.substr(4);
    return name;
  }
  static bool known(const std::string& name) {
    return with_formula(name, [](auto) {});
  }
  // Appends to bytes, so on a failed read they may hold part of the file.
  bool read(const std::string& file, std::string& bytes) {
    auto f = platform_.open(file, OpenMode::read);
    if (!f) return false;
    char buf[4096];
    std::int64_t n;
    while ((n = f->read(buf, sizeof buf)) > 0) bytes.append(buf, static_cast<std::size_t>(n));
    f->close();
    // The loop ends at 0 for the end of the file or below 0 for an error.
    return n == 0;
  }
  Platform& platform_;
};

}  // namespace tessera::render::fake
