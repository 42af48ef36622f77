// The one fuzzer executable. VELDRIN_FUZZ_TARGET names the check it runs; "list" prints each
// target's name, and "shares" after the names whose input is share texts, then exits.

#include "fuzz_checks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

FuzzChecks::Check check = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const char *wanted = std::getenv("VELDRIN_FUZZ_TARGET");
    if (wanted != nullptr && std::strcmp(wanted, "list") == 0) {
        for (const FuzzChecks::Target &target : FuzzChecks::targets)
            std::printf("%s%s\n", target.name, target.takesShareTexts ? " shares" : "");
        std::exit(0);
    }
    for (const FuzzChecks::Target &target : FuzzChecks::targets) {
        if (wanted != nullptr && std::strcmp(wanted, target.name) == 0)
            check = target.check;
    }
    if (check == nullptr) {
        std::fprintf(stderr, "set VELDRIN_FUZZ_TARGET to a target's name, or to \"list\"\n");
        std::exit(2);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string broken = check(data, size);
    if (!broken.empty()) {
        std::fprintf(stderr, "broken promise: %s\n", broken.c_str());
        std::abort();
    }
    return 0;
}
