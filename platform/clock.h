// The pause behind Delay: a real sleep that uses no CPU, or, in test builds,
// a fake clock that the test steps.
#pragma once

#include <cstdint>

// Waits ms milliseconds; a signal that ends the program wakes it early.
// Implemented by the real clock or by the fake one, one of them per program.
void ClockPause(uint32_t ms);
