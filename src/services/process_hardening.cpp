#include "services/process_hardening.h"

#if defined(_WIN32)
#include <windows.h>
// Declared here rather than through werapi.h, which does not compile with MinGW-w64's headers;
// kernel32 exports the function on every Windows the program supports (Vista and later).
extern "C" __declspec(dllimport) HRESULT WINAPI WerSetFlags(DWORD flags);
namespace {
constexpr DWORD werFaultReportingFlagNoHeap = 1; // WER_FAULT_REPORTING_FLAG_NOHEAP
}
#elif defined(__linux__)
#include <sys/prctl.h>
#include <sys/resource.h>
#else
#include <sys/resource.h>
#endif

bool hardenProcess()
{
#if defined(_WIN32)
    // No error box and no report to Windows Error Reporting, whose dumps would hold the heap.
    // Excluding the program from reporting would need a registry entry, a lasting trace we do
    // not want to leave, so this stays per process.
    SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    return SUCCEEDED(WerSetFlags(werFaultReportingFlagNoHeap));
#else
    const rlimit noCore{0, 0};
    bool ok = setrlimit(RLIMIT_CORE, &noCore) == 0;
#if defined(__linux__)
    // Also stops a core pipe handler (systemd-coredump, apport) and ptrace by other processes of
    // the same user, which RLIMIT_CORE alone does not.
    ok = prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0 && ok;
#endif
    return ok;
#endif
}
