// Camera addresses and the download and preview items built from list entries.
#include "checks.h"
#include "target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace camsd::fuzz;
    abortOnProblems(checkAddress(inputOf(data, size)));
    return 0;
}
