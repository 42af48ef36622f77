#include "services/process_hardening.h"

#if defined(_WIN32)
#include <windows.h>
// werapi.h needs the types of windows.h, so it must come second.
#include <werapi.h>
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
    return SUCCEEDED(WerSetFlags(WER_FAULT_REPORTING_FLAG_NOHEAP));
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
