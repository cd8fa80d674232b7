// Moves the test process into a network namespace of its own when it may: only a
// loopback interface, gone when the process ends, so fixed ports (EtherNet/IP's
// 44818 and 2222, say) clash with nothing on the machine and captures see only the
// test's own traffic. Without the privilege the tests use the machine's loopback.
#pragma once

namespace bb::test {

// Call first thing in main, before any thread starts. True when the process is now
// alone on its loopback; the test main then also sets BUSBENCH_PRIVATE_NET=1 for
// tests (and their child processes) that need to know.
bool enterPrivateNetwork();

// Whether this process (or the test that started it) runs in a private namespace.
bool inPrivateNetwork();

}  // namespace bb::test
