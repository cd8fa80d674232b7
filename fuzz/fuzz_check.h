// What every fuzz target checks besides the sanitizers: a property that must hold
// for any input, aborting (and so reported with the input) when it does not.
#pragma once

#include <cstdlib>

namespace fuzz {

inline void check(bool ok)
{
    if (!ok)
        std::abort();
}

}  // namespace fuzz
