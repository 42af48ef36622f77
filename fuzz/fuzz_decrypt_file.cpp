/*
 * Feeds each libFuzzer input to the decryptFile check and turns a non-empty answer into a crash.
 */
#include "fuzz_checks.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string broken = FuzzChecks::decryptFile(data, size);
    if (!broken.empty()) {
        std::fprintf(stderr, "broken promise: %s\n", broken.c_str());
        // The abort is what makes libFuzzer save this input.
        std::abort();
    }
    return 0;
}
