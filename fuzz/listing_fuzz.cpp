// A listing page: its lines, index links, folder path, snapshot rows and the folder filter.
#include "checks.h"
#include "target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace camsd::fuzz;
    abortOnProblems(checkListing(inputOf(data, size)));
    return 0;
}
