// The one GoogleTest main of every Qt test program. It is compiled once per set of
// options (see busbench_test_main() in cmake/busbench_tool.cmake):
//   BUSBENCH_TEST_WIDGETS          a QApplication on the offscreen platform, else a
//                                  QCoreApplication
//   BUSBENCH_TEST_PRIVATE_CONFIG   XDG_CONFIG_HOME in a temporary folder for the whole
//                                  run, so no test reads or writes the user's settings
//   BUSBENCH_TEST_PRIVATE_NETWORK  a network namespace of the program's own when the
//                                  privilege is there (see private_network.h)
#include "common/testing/private_network.h"

#include <QTemporaryDir>

#if BUSBENCH_TEST_WIDGETS
#include <QApplication>
#else
#include <QCoreApplication>
#endif

#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv)
{
#if BUSBENCH_TEST_PRIVATE_NETWORK
    // Before Qt starts any thread: the namespace is per thread.
    bb::test::enterPrivateNetwork();
#endif
#if BUSBENCH_TEST_PRIVATE_CONFIG
    QTemporaryDir config;
    if (!config.isValid()) {
        std::fprintf(stderr, "cannot create a private settings folder\n");
        return 1;
    }
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
#endif
#if BUSBENCH_TEST_WIDGETS
    // A platform named on purpose (xcb, to watch a test) is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
