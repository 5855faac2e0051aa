#pragma once
// A guard around calls into outside code that may fault.
//
// The compiler has no structured exception handling of its own (no __try), so the guard is a
// small assembly thunk that carries a frame-based exception handler: on x86-64 the thunk's
// unwind data names the system's C-language handler with a scope table whose filter accepts
// processor exceptions; on x86 the thunk puts a registration record on the thread's handler
// chain (FS:[0]) and a handler that unwinds the inner frames and resumes after the call. Other
// exceptions (language exceptions, breakpoints, stack overflow) pass on untouched.

// Runs `body(context)`. True when it returned; false when a processor exception (an access
// violation, an illegal or privileged instruction, an integer division by zero or overflow, a
// misaligned access, an in-page error, a floating-point fault) ended it.
extern "C" int RunFaultGuarded(void (*body)(void *), void *context);

// Whether `code` is one of the processor exceptions that the guard ends a call on.
bool IsProcessorFault(unsigned long code);
