#include "maintenance/alphabetizer.h"

#include "run/run_context.h"

namespace tessera {

int compare_sort_records(const sort_record& a, const sort_record& b) {
  (void)a;
  (void)b;
  return -1;
}

void alphabetize_form_files(RunContext&) {}

}  // namespace tessera
