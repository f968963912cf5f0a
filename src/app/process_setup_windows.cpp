#include <windows.h>

#include <cstdint>

#include "app/console_mode.h"
#include "app/process_setup.h"
#include "app/unhandled_error.h"
#include "sensor/error.h"
#include "sensor/program_image_windows.h"

namespace {

// Stack kept back for the fault report after a stack overflow: without it a
// second overflow inside the report ends the process silently. Windows keeps
// it; wine 8 does not (its dispatch alone uses up the two pages it leaves), so
// the report itself runs on a stack of its own, set aside at start-up.
constexpr ULONG FaultStackGuarantee = 64 * 1024;
constexpr SIZE_T ReportStackSize = 64 * 1024;

struct FaultNameT {
  DWORD Code;
  const char* ClassName;
  const char* Message;
};

constexpr FaultNameT FaultNames[] = {
    {EXCEPTION_ACCESS_VIOLATION, "EAccessViolation", "Access violation"},
    {EXCEPTION_IN_PAGE_ERROR, "EAccessViolation", "Access violation"},
    {EXCEPTION_ARRAY_BOUNDS_EXCEEDED, "ERangeError", "Range check error"},
    {EXCEPTION_INT_DIVIDE_BY_ZERO, "EDivByZero", "Division by zero"},
    {EXCEPTION_INT_OVERFLOW, "EIntOverflow", "Arithmetic overflow"},
    {EXCEPTION_FLT_DIVIDE_BY_ZERO, "EZeroDivide", "Floating point division by zero"},
    {EXCEPTION_FLT_OVERFLOW, "EOverflow", "Floating point overflow"},
    {EXCEPTION_FLT_UNDERFLOW, "EUnderflow", "Floating point underflow"},
    {EXCEPTION_FLT_INVALID_OPERATION, "EInvalidOp", "Invalid floating point operation"},
    {EXCEPTION_STACK_OVERFLOW, "EStackOverflow", "Stack overflow"},
    {EXCEPTION_PRIV_INSTRUCTION, "EPrivilege", "Privileged instruction"},
    {EXCEPTION_ILLEGAL_INSTRUCTION, "EExternalException", "Illegal instruction"},
};

// The handler's state lives here, not on the stack that may have overflowed;
// one fault is reported, a fault inside the report ends the process at once.
volatile LONG Reporting = 0;
DWORD FaultCode = 0;
CONTEXT FaultContext;
const void* FaultFrameList[Error::MaxFrames];
char GenericMessage[] = "External exception 00000000";
void* ReportStack = nullptr;  // the fiber the report runs on, when there is one

[[noreturn]] void EndProcess() {
  // No library shutdown after a fault: its state may be what faulted.
  TerminateProcess(GetCurrentProcess(), UnhandledStatus);
  for (;;) Sleep(INFINITE);
}

#if defined(_M_X64) || defined(__x86_64__)
// A return address may be read from rsp only where the stack is committed
// and readable; a damaged rsp must not fault again inside the report.
bool Readable(DWORD64 address) {
  MEMORY_BASIC_INFORMATION region{};
  if (address % sizeof(DWORD64) != 0) return false;
  if (VirtualQuery(reinterpret_cast<const void*>(address), &region, sizeof region) != sizeof region)
    return false;
  const auto end = reinterpret_cast<DWORD64>(region.BaseAddress) + region.RegionSize;
  const DWORD readable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                         PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
  return region.State == MEM_COMMIT && (region.Protect & readable) != 0 &&
         (region.Protect & PAGE_GUARD) == 0 && address + sizeof(DWORD64) <= end;
}
#endif

// The faulting address, then the return addresses of its callers, unwound
// from the fault's own context rather than from this handler's stack; only
// those inside the program, the first of them being where it went wrong.
int FaultFrames(CONTEXT& context, const void** frames, int max) {
  int count = 0;
#if defined(_M_X64) || defined(__x86_64__)
  for (int depth = 0; depth < 64 && count < max && context.Rip != 0; ++depth) {
    if (InProgramImage(reinterpret_cast<const void*>(context.Rip))) {
      frames[count++] = reinterpret_cast<const void*>(context.Rip);
    }
    if (!Readable(context.Rsp)) break;
    const DWORD64 rsp = context.Rsp;
    DWORD64 imageBase = 0;
    PRUNTIME_FUNCTION function = RtlLookupFunctionEntry(context.Rip, &imageBase, nullptr);
    if (function == nullptr) {
      // A leaf function: the return address is on top of the stack.
      context.Rip = *reinterpret_cast<const DWORD64*>(context.Rsp);
      context.Rsp += sizeof(DWORD64);
    } else {
      void* handlerData = nullptr;
      DWORD64 establisher = 0;
      RtlVirtualUnwind(UNW_FLAG_NHANDLER, imageBase, context.Rip, function, &context, &handlerData,
                       &establisher, nullptr);
    }
    if (context.Rsp <= rsp) break;  // no progress: a damaged stack
  }
#else
  (void)context;
  (void)frames;
  (void)max;
#endif
  return count;
}

// Writes the report of the fault in FaultCode and FaultContext, then ends
// the process with the status of the program's other unhandled errors.
[[noreturn]] void ReportFault() {
  const char* className = "EExternalException";
  const char* message = GenericMessage;
  for (int i = 0; i < 8; ++i) {
    GenericMessage[sizeof GenericMessage - 2 - i] = "0123456789ABCDEF"[(FaultCode >> (4 * i)) & 0xF];
  }
  for (const FaultNameT& name : FaultNames) {
    if (name.Code == FaultCode) {
      className = name.ClassName;
      message = name.Message;
    }
  }
  const int count = FaultFrames(FaultContext, FaultFrameList, Error::MaxFrames);
  ReportUnhandled(className, message, FaultFrameList, count);
  RestoreConsoleMode();
  EndProcess();
}

void WINAPI ReportFaultOnItsStack(void*) { ReportFault(); }

// Reports a processor fault as the program's other errors are reported,
// instead of the system's crash dialog, and ends with the same status.
LONG WINAPI HandleFault(EXCEPTION_POINTERS* pointers) {
  if (InterlockedExchange(&Reporting, 1) != 0) EndProcess();
  FaultCode = pointers->ExceptionRecord->ExceptionCode;
  FaultContext = *pointers->ContextRecord;
  if (ReportStack != nullptr) SwitchToFiber(ReportStack);  // never returns
  ReportFault();
}

// A stack overflow is reported before the system looks for a handler: no
// code here handles one, and looking uses stack that is no longer there.
LONG WINAPI HandleStackOverflow(EXCEPTION_POINTERS* pointers) {
  if (pointers->ExceptionRecord->ExceptionCode != EXCEPTION_STACK_OVERFLOW) return EXCEPTION_CONTINUE_SEARCH;
  return HandleFault(pointers);
}

}  // namespace

void SetUpProcess() {
  // No dialog box may wait for a click: a missing device or a fault is reported on the console.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  ULONG guarantee = FaultStackGuarantee;
  SetThreadStackGuarantee(&guarantee);
  // Switching to the report's stack needs the thread to be a fiber too.
  if (ConvertThreadToFiber(nullptr) != nullptr || GetLastError() == ERROR_ALREADY_FIBER) {
    ReportStack = CreateFiberEx(ReportStackSize, ReportStackSize, 0, ReportFaultOnItsStack, nullptr);
  }
  AddVectoredExceptionHandler(1, HandleStackOverflow);
  SetUnhandledExceptionFilter(HandleFault);
}
