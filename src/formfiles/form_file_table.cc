/*
 * Holds the fixed list of form file names and the run's record of which were written to. The
 * list's order is the key to everything else: an index from the routing, a record in FormFileTable
 * and a name here belong together by position alone. Lookups by name walk the list and compare
 * exactly, and the functions that take a name report one that is not found through the diagnostics
 * instead of touching a record.
 */
#include "formfiles/form_file_table.h"

#include "platform/diagnostics.h"

namespace tessera {

const std::array<std::string_view, kFormFileCount>& form_file_names() {
  // Built once, at the first call. The views point at string literals, so names copied from here
  // stay valid for the whole program. Moving a name would misroute entries and break the distance
  // of 39 between a file and its twin: _a.frm is 0 and _a_dup.frm is 39.
  static const std::array<std::string_view, kFormFileCount> names = {
      "_a.frm",       "_b.frm",       "_c.frm",       "_d.frm",       "_e.frm",
      "_f.frm",       "_g.frm",       "_h.frm",       "_i.frm",       "_j.frm",
      "_k.frm",       "_l.frm",       "_m.frm",       "_n.frm",       "_o.frm",
      "_p.frm",       "_q.frm",       "_r.frm",       "_s.frm",       "_t.frm",
      "_u.frm",       "_v.frm",       "_w.frm",       "_x.frm",       "_y.frm",
      "_z.frm",       "_vk.frm",      "_vk0.frm",     "_vk1.frm",     "_vk2.frm",
      "_vk3.frm",     "_vk4.frm",     "_vk5.frm",     "_vk6.frm",     "_vk7.frm",
      "_vk8.frm",     "_vk9.frm",     "_num.frm",     "_chr.frm",     "_a_dup.frm",
      "_b_dup.frm",   "_c_dup.frm",   "_d_dup.frm",   "_e_dup.frm",   "_f_dup.frm",
      "_g_dup.frm",   "_h_dup.frm",   "_i_dup.frm",   "_j_dup.frm",   "_k_dup.frm",
      "_l_dup.frm",   "_m_dup.frm",   "_n_dup.frm",   "_o_dup.frm",   "_p_dup.frm",
      "_q_dup.frm",   "_r_dup.frm",   "_s_dup.frm",   "_t_dup.frm",   "_u_dup.frm",
      "_v_dup.frm",   "_w_dup.frm",   "_x_dup.frm",   "_y_dup.frm",   "_z_dup.frm",
      "_vk_dup.frm",  "_vk0_dup.frm", "_vk1_dup.frm", "_vk2_dup.frm", "_vk3_dup.frm",
      "_vk4_dup.frm", "_vk5_dup.frm", "_vk6_dup.frm", "_vk7_dup.frm", "_vk8_dup.frm",
      "_vk9_dup.frm", "_num_dup.frm", "_chr_dup.frm", "_extra.frm"};
  return names;
}

FormFileTable::FormFileTable() {
  for (std::size_t i = 0; i < kFormFileCount; ++i) records_[i].name = form_file_names()[i];
  records_[kExtraFormFile].changed = true;  // sorted in every run in which it exists
}

int FormFileTable::find(std::string_view name) const {
  for (std::size_t i = 0; i < kFormFileCount; ++i)
    if (records_[i].name == name) return static_cast<int>(i);
  return -1;
}

bool is_form_file(std::string_view name) {
  for (std::string_view n : form_file_names())
    if (n == name) return true;
  return false;
}

bool form_file_has_been_changed(Diagnostics& diag, const FormFileTable& table,
                                std::string_view name) {
  int i = table.find(name);
  // A -1 must not reach operator[]: converted to std::size_t it would index far outside the
  // records.
  if (i < 0) {
    diag.internal_check("Program error - reached last line of form_file_has_been_changed()\n");
    return false;
  }
  return table[i].changed;
}

void record_change(Diagnostics& diag, FormFileTable& table, std::string_view name) {
  int i = table.find(name);
  if (i < 0) {
    diag.internal_check("Program error - reached last line of record_change()\n");
    return;
  }
  table[i].changed = true;
  // Counts each call, while the flag above merely stays set, so this must be called once for every
  // entry written.
  ++table[i].total_count;
}

}  // namespace tessera
