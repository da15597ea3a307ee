/*
 * Lays out the sixteen probe points row by row, columns varying fastest.
 */
#include "site/thumbnail_renderer.h"

namespace tessera::site {

ProbeSet standard_probes() {
  ProbeSet s;
  for (int row : {5, 17, 29, 41})
    for (int col : {7, 23, 39, 55}) s.points.push_back({col, row});
  return s;
}

}  // namespace tessera::site
