// Test main for Gristel's window tests: offscreen widgets, a private network
// namespace (see netns.h) and a private settings folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include "ethernetip/tests/netns.h"

int main(int argc, char** argv)
{
    gristel::test::EnterPrivateNetwork();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
