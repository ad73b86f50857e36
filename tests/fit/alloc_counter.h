// Allocation counter: the test program's operator new counts while counting is on.
#pragma once

namespace qvex::testing {

void start_counting_allocations();
// Stops counting and returns the number of allocations since the start.
long stop_counting_allocations();

}  // namespace qvex::testing
