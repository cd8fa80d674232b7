// Gristel's name for the shared private network namespace (common/testing/private_network.h).
#pragma once

#include "common/testing/private_network.h"

namespace gristel::test {

inline bool EnterPrivateNetwork()
{
    return bb::test::enterPrivateNetwork();
}

}  // namespace gristel::test
