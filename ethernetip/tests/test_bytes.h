// Gristel's tests reach the shared test vectors helpers under their own namespace.
#pragma once

#include "common/testing/test_bytes.h"

namespace gristel::test {
using bb::test::Hex;
using bb::test::Vec;
}  // namespace gristel::test
