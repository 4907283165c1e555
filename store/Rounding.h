#pragma once
// Rounding to a whole number wherever the program rounds: a half goes to the even
// neighbour (0.5 -> 0, 1.5 -> 2, 2.5 -> 2). Use this, never qRound or std::round,
// which take halves away from zero.

#include <cmath>

inline int RoundHalfEven(double value)
{
    // nearbyint follows the current rounding mode, which is to-nearest-even by default.
    return static_cast<int>(std::nearbyint(value));
}
