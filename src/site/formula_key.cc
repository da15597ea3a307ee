/*
 * Feeds a compiled program and the drawing settings to one Hasher in a fixed order. That order is
 * part of the key: moving, adding or dropping a field gives the formulas new keys.
 */
#include "site/formula_key.h"

namespace tessera::site {

Digest formula_key(const language::Program& program, std::string_view settings) {
  const language::CompiledCode& c = program.code();
  Hasher h;
  h.text("formula 1");
  // The count goes before the list, so that instructions cannot be mistaken for the fields after
  // them.
  h.u64(c.code.size());
  for (const language::Instruction& i : c.code) {
    h.u64(std::uint64_t(i.op));
    h.u64(i.d).u64(i.a).u64(i.b).u64(i.c);
  }
  h.u64(c.init_begin).u64(c.loop_begin).u64(c.result_slot);
  h.u64(c.variable_count).u64(c.slot_count);
  h.u64(c.constants.size());
  // Hashed by their bits, so 0.0 and -0.0 give different keys.
  for (const language::Complex& k : c.constants) h.f64(k.x).f64(k.y);
  h.u64((c.uses_rand ? 1 : 0) | (c.uses_srand ? 2 : 0) | (c.uses_lastsqr ? 4 : 0));
  // The drawing code reads these from the program besides its code.
  h.u64(std::uint64_t(program.symmetry()));
  h.text(program.symmetry_name());
  h.u64(program.reads_before_set() ? 1 : 0);
  h.text(settings);
  return h.finish();
}

}  // namespace tessera::site
