// The settings file: read, written back, read again.
#include "checks.h"
#include "target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace camsd::fuzz;
    abortOnProblems(checkSettings(inputOf(data, size), workDir()));
    return 0;
}
