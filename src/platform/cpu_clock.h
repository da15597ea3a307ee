// The processor time the calling thread has used: what a time budget of
// "seconds of one core" is measured in, so that a busy machine, which
// stretches the time on the wall, does not change what fits in it.
#pragma once

namespace tessera {

// Seconds of processor time of the calling thread since it started.
double thread_cpu_seconds();

}  // namespace tessera
