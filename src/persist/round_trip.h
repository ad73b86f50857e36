// Doubles in the files the program writes, in their usual format when that reads back exactly.
#pragma once

#include <string>

namespace qvex {

// `v` formatted with `format`, one printf conversion of a double with "g" or
// "e" (flags and width allowed, no precision: "%-11g", "%le"), when that text
// reads back (strtod) to `v` itself; otherwise the same conversion with the
// fewest digits that read back to `v`. A value that prints exactly so keeps
// its usual text byte for byte; a longer text overflows the width instead of
// being cut. Not-a-number and infinities keep their usual text.
std::string round_trip_text(const char* format, double v);

}  // namespace qvex
