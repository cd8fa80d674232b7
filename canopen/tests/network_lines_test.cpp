// The "Network" page's monitor line and frame descriptions.
#include <gtest/gtest.h>

#include "canopen/core/network_lines.h"
#include "canopen/core/nmt_sequence.h"

using namespace brisel;
using canlink::makeMessage;

TEST(NetworkLines, MonitorLineFormat)
{
    EXPECT_EQ(monitorLine(makeMessage(0x605, {0x40, 0x18, 0x10, 0x01, 0x00, 0x00, 0xDF, 0x16})),
              " 605         8         401810010000DF16");
    EXPECT_EQ(monitorLine(makeMessage(0x07E5, {})), " 7e5         0         ");
    EXPECT_EQ(monitorLine(makeMessage(0x000, {0x01, 0x00})), " 000         2         0100");
}

TEST(NetworkLines, Descriptions)
{
    struct Case {
        canlink::TCANMessage msg;
        const char* text;
    };
    const Case cases[] = {
        {NmtStartAll, "NMT Start all nodes"},
        {NmtPreOperationalAll, "NMT Enter Pre-Operational all nodes"},
        {makeMessage(0x000, {0x81, 0x05}), "NMT Reset Node node 05"},
        {makeMessage(0x080, {}), "SYNC"},
        {makeMessage(0x085, {0x00, 0x10, 0x01}), "EMCY node 05"},
        {makeMessage(0x185, {1}), "TPDO1 node 05"},
        {makeMessage(0x21F, {1}), "RPDO1 node 1F"},
        {makeMessage(0x4FF, {1}), "TPDO4 node 7F"},
        {makeMessage(0x501, {1}), "RPDO4 node 01"},
        {makeMessage(0x605, {0x40, 0x18, 0x10, 0x01, 0, 0, 0xDF, 0x16}), "SDO request node 05: upload 1018:01"},
        {makeMessage(0x605, {0x2F, 0x00, 0x62, 0x01, 0xAB, 0, 0, 0}), "SDO request node 05: download 6200:01"},
        {makeMessage(0x585, {0x43, 0x18, 0x10, 0x01, 1, 2, 3, 4}), "SDO response node 05: upload 1018:01"},
        {makeMessage(0x585, {0x60, 0x00, 0x62, 0x01, 0, 0, 0, 0}), "SDO response node 05: download ok 6200:01"},
        {makeMessage(0x585, {0x80, 0x00, 0x10, 0x00, 0, 0, 2, 6}), "SDO response node 05: abort 1000:00"},
        {makeMessage(0x705, {0x00}), "Boot-up node 05"},
        {makeMessage(0x705, {0x05}), "Heartbeat node 05: Operational"},
        {makeMessage(0x705, {0x7F}), "Heartbeat node 05: Pre-operational"},
        {makeMessage(0x705, {0x84}), "Heartbeat node 05: Stopped"},  // toggle bit of node guarding ignored
        {makeMessage(0x180, {1}), ""},                               // node 0 is no node
        {makeMessage(0x6A0, {1}), ""},
        {makeMessage(0x1234, {1}), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describeFrame(c.msg), c.text) << monitorLine(c.msg);
    EXPECT_EQ(describedMonitorLine(makeMessage(0x705, {0x00})), " 705         1         00  Boot-up node 05");
    EXPECT_EQ(describedMonitorLine(makeMessage(0x6A0, {})), " 6a0         0         ");
}
