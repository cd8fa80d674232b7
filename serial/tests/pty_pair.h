// Sarvik's tests reach the shared pseudo-terminal pair under their own namespace.
#pragma once

#include "common/testing/pty_pair.h"

namespace sarvik_test = bb::test;
