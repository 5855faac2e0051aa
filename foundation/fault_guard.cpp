#include <windows.h>

#include "foundation/fault_guard.h"

bool IsProcessorFault(unsigned long code)
{
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_FLT_DENORMAL_OPERAND:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INEXACT_RESULT:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_STACK_CHECK:
    case EXCEPTION_FLT_UNDERFLOW:
        return true;
    default:
        return false;
    }
}

#if defined(__x86_64__)

// Filter of the thunk's scope table, called by the system's C-language handler with the
// exception and the thunk's frame.
extern "C" LONG FaultGuardFilter(EXCEPTION_POINTERS *pointers, void *)
{
    return IsProcessorFault(pointers->ExceptionRecord->ExceptionCode) ? EXCEPTION_EXECUTE_HANDLER
                                                                      : EXCEPTION_CONTINUE_SEARCH;
}

// RunFaultGuarded(body = rcx, context = rdx). The scope covers the call; on a processor fault
// the system unwinds to the thunk's frame and continues at the fault label.
asm(R"(
    .text
    .globl RunFaultGuarded
    .def RunFaultGuarded; .scl 2; .type 32; .endef
    .seh_proc RunFaultGuarded
RunFaultGuarded:
    subq $40, %rsp
    .seh_stackalloc 40
    .seh_endprologue
    movq %rcx, %rax
    movq %rdx, %rcx
.Lfault_guard_begin:
    callq *%rax
    nop
.Lfault_guard_end:
    movl $1, %eax
    jmp .Lfault_guard_return
.Lfault_guard_fault:
    xorl %eax, %eax
.Lfault_guard_return:
    addq $40, %rsp
    ret
    .seh_handler __C_specific_handler, @except
    .seh_handlerdata
    .long 1
    .rva .Lfault_guard_begin, .Lfault_guard_end, FaultGuardFilter, .Lfault_guard_fault
    .text
    .seh_endproc
)");

#elif defined(__i386__)

namespace {

// The thunk's registration record on the thread's handler chain.
struct GuardRecord {
    GuardRecord *next;
    void *handler;
    DWORD frame;    // the thunk's EBP
    DWORD resume;   // where the thunk goes on after a fault
};

} // namespace

extern "C" EXCEPTION_DISPOSITION __cdecl FaultGuardHandler(EXCEPTION_RECORD *record, void *frame,
                                                           CONTEXT *context, void *)
{
    if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND))
        return ExceptionContinueSearch;
    if (!IsProcessorFault(record->ExceptionCode))
        return ExceptionContinueSearch;
    // The handlers of the frames inside the call see the unwind; the chain then starts at our
    // record again, and the thread goes on in the thunk with the record on top of its stack.
    RtlUnwind(frame, nullptr, record, nullptr);
    const GuardRecord *guard = static_cast<const GuardRecord *>(frame);
    context->Esp = reinterpret_cast<DWORD>(guard);
    context->Ebp = guard->frame;
    context->Eip = guard->resume;
    return ExceptionContinueExecution;
}

// int RunFaultGuarded(body, context), cdecl. The record lies on the stack while the body
// runs: [next][handler][ebp][resume].
asm(R"(
    .text
    .globl _RunFaultGuarded
    .def _RunFaultGuarded; .scl 2; .type 32; .endef
_RunFaultGuarded:
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    pushl $Lfault_guard_fault
    pushl %ebp
    pushl $_FaultGuardHandler
    pushl %fs:0
    movl %esp, %fs:0
    pushl 12(%ebp)
    call *8(%ebp)
    addl $4, %esp
    movl $1, %eax
    jmp Lfault_guard_return
Lfault_guard_fault:
    xorl %eax, %eax
Lfault_guard_return:
    popl %ecx
    movl %ecx, %fs:0
    addl $12, %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
)");

#else
#error "the fault guard knows x86 and x86-64 only"
#endif
