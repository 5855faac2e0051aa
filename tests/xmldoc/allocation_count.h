// Counts the heap allocations of this test program (operator new is replaced for it), so that
// tests can tell that a walk or a parse allocates nothing per element or per token.
#pragma once

// Allocations through operator new since the program started.
long long AllocationCount();
