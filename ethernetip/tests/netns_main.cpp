// Test main for Gristel's socket tests (see netns.h).
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "ethernetip/tests/netns.h"

int main(int argc, char** argv)
{
    gristel::test::EnterPrivateNetwork();
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
