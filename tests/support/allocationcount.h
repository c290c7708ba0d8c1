// Counts the heap allocations of a test program: linking this replaces the
// global operator new, so a test can show that a piece of work allocates
// nothing by comparing the count before and after it.
#pragma once

#include <cstddef>

// Allocations through operator new since the program started.
std::size_t AllocationCount();
