// This machine's peak for separate (unfused) single-precision multiplies and
// adds in equal numbers, the kind of work a forward pass without
// contraction does: the yardstick for its GFLOP/s.
#pragma once

// Best of a few short runs on the calling thread, in GFLOP/s, with the
// widest vectors the processor has (AVX-512, else AVX2); measured once.
// 0 where the processor has neither.
double PeakGflops();

// The same, measured afresh over about `seconds`: on a busy machine the
// peak moves with the load, so a ratio to it should take the peak measured
// next to the work it is compared with.
double PeakGflopsNow(double seconds);
