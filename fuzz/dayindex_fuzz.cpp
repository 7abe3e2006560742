// The day index: its blocks one by one and the file they make.
#include "checks.h"
#include "target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace camsd::fuzz;
    abortOnProblems(checkDayIndex(inputOf(data, size), workDir()));
    return 0;
}
