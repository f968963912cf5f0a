#pragma once

#include <cmath>
#include <span>

// One segment of an index's piecewise-linear scale: concentrations Low..High
// (in the scale's truncation steps) map onto IndexLow..IndexHigh.
struct BreakpointT {
  int Low;
  int High;
  int IndexLow;
  int IndexHigh;
};

// A concentration in truncation steps, never negative. The small allowance
// keeps 9.1 from truncating to 9.0 where 9.1 * 10 is held as 90.999...
inline double TruncatedSteps(double steps) { return steps > 0 ? std::floor(steps + 1e-6) : 0; }

// The index before rounding; above the last segment that segment is extended.
inline double Interpolate(std::span<const BreakpointT> scale, double steps) {
  const BreakpointT* segment = &scale.back();
  for (const BreakpointT& candidate : scale)
    if (steps <= candidate.High) {
      segment = &candidate;
      break;
    }
  return segment->IndexLow +
         (steps - segment->Low) * (segment->IndexHigh - segment->IndexLow) / (segment->High - segment->Low);
}
