/*
 * Derives from a Picture the constants its drawing needs. prepare_picture adjusts the corners,
 * builds the grid and frame from them, then fills in the formula's values, the symmetry and the
 * pass mode. draw_picture calls it once and hands the values to each machine's begin_image.
 */
#include "render/render.h"

namespace tessera::render {

language::ImageValues image_values(const Picture& p, const Corners& used) {
  language::ImageValues v;
  // Parameters are real and imaginary pairs: k = 4 reads params[8] and params[9].
  for (std::size_t k = 0; k < 5; ++k) v.p[k] = Complex{p.params[2 * k], p.params[2 * k + 1]};
  v.fn = p.functions;
  v.maxit = Complex{static_cast<double>(p.maxiter), 0};
  v.scrnmax = Complex{static_cast<double>(p.width), static_cast<double>(p.height)};
  CenterMag cm = center_mag_from_corners(used);
  v.center = Complex{cm.xc, cm.yc};
  v.magxmag = Complex{static_cast<double>(cm.mag), cm.xmag_factor};
  v.rotskew = Complex{cm.rotation, cm.skew};
  v.random_seed = p.random_seed;
  v.ismand = Complex{p.ismand ? 1.0 : 0.0, 0};
  // The formula machine knows Fractint versions only; later ones are current.
  v.version = p.version >= 1000 ? p.version : 0;
  return v;
}

PreparedPicture prepare_picture(const Picture& p) {
  PreparedPicture prep;
  Corners adjusted = adjust_corners(p.corners);
  PixelGrid grid = make_grid(adjusted, p.width, p.height);
  prep.frame = make_frame(p, grid);
  // Set before the symmetry below, which depends on it. From here on the grid's own corners are
  // used, not the adjusted ones.
  prep.frame.inversion = make_inversion(p, grid.used);
  prep.values = image_values(p, grid.used);
  prep.symmetry = symmetry_under(prep.frame.inversion, picture_symmetry(p, grid.used),
                                 p.forced_symmetry.has_value());
  prep.passes = drawn_passes(p);
  return prep;
}

}  // namespace tessera::render
