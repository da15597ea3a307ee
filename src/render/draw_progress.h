// How far a drawing has come, for a progress line: the drawing code tells,
// row by row, which pass of the part being drawn it is in and how many of
// that part's rows the pass has done.
#pragma once

namespace tessera::render {

class DrawProgress {
 public:
  virtual ~DrawProgress() = default;
  // `done` of the `rows` of the part being drawn are through pass `pass`
  // of `passes`. Tesseral drawing has one pass, whose rows are the pixels
  // it has settled counted in whole rows. Rows shared out over threads are
  // told from each of them: an implementation must take calls from several
  // threads at once.
  virtual void rows_done(int pass, int passes, int done, int rows) = 0;
};

}  // namespace tessera::render
