// Encapsulation requests byte for byte, and the connection identifiers.
#include <gtest/gtest.h>

#include "ethernetip/core/encap_requests.h"
#include "common/testing/test_bytes.h"

using namespace gristel;
using bb::test::Hex;
using bb::test::Vec;

TEST(EncapRequests, RegisterSession)
{
    // Command 0x65 with 4 data bytes, protocol version 1 and zero options; session and context
    // stay zero because no session exists yet.
    EXPECT_EQ(Vec(BuildRegisterSession()),
              Hex("65 00 04 00  00 00 00 00  00 00 00 00  00 00 00 00 00 00 00 00  00 00 00 00  01 00 00 00"));
}

TEST(EncapRequests, GetAttributeSingleProductName)
{
    // The session lands little-endian at bytes 4-7 and the context counter 3 at byte 16; the last
    // three arguments become the path class 1, instance 1, attribute 7 after service 0x0E.
    EXPECT_EQ(Vec(BuildGetAttrSingle(0x11223344, 3, 1, 1, 7)),
              Hex("6F 00 18 00 44 33 22 11 00 00 00 00 C0 A8 02 01 03 01 00 00 00 00 00 00 00 00 00 00 00 04 "
                  "02 00 00 00 00 00 B2 00 08 00 0E 03 20 01 24 01 30 07"));
}

TEST(EncapRequests, ConnectionIdsFromSerial)
{
    // Both IDs come from one serial: otId = serial - 1, toId = serial - 2, and the connection
    // serial keeps the low 16 bits, so 0x12345 gives 0x12344, 0x12343 and 0x2345.
    const ConnectionIds ids = ConnectionIdsFromSerial(0x12345);
    EXPECT_EQ(ids.otId, 0x12344u);
    EXPECT_EQ(ids.toId, 0x12343u);
    EXPECT_EQ(ids.serialNumber, 0x2345u);
    // The tick count may be small right after boot: the IDs wrap like the 32-bit values they are.
    EXPECT_EQ(ConnectionIdsFromSerial(1).toId, 0xFFFFFFFFu);
}

TEST(EncapRequests, ForwardOpenWholeFrame)
{
    ForwardOpenParams p;
    p.session = 0x11223344;
    p.context = 4;
    p.connectionSerial = 0x12345;
    p.rpiMs = 1000;
    p.otSize = 8;
    p.ttSize = 8;
    p.otPoint = 100;
    p.toPoint = 101;
    // Length 0x4C counts the 76 bytes after the 24-byte header; rpiMs 1000 goes out in
    // microseconds as 1,000,000 (40 42 0F 00), and otPoint 100 and toPoint 101 end the path as
    // 0x64 and 0x65.
    EXPECT_EQ(Vec(BuildForwardOpen(p)),
              Hex("6F 00 4C 00 44 33 22 11 00 00 00 00 00 00 00 00 04 01 00 00 00 00 00 00 "  // header
                  "00 00 00 00 00 04 02 00 00 00 00 00 B2 00 3C 00 "                            // RR data common
                  "54 02 20 06 24 01 0A F0 "                                                    // service, path, tick
                  "44 23 01 00 43 23 01 00 45 23 01 00 53 41 4D 50 "                            // IDs, serial, vendor
                  "02 00 00 00 40 42 0F 00 0E 48 40 42 0F 00 0A 28 01 09 "                      // RPIs, params
                  "34 04 00 00 00 00 00 00 00 00 20 04 24 01 2C 64 2C 65"));                    // path
}

TEST(EncapRequests, ForwardOpenSizesRpiAndPoints)
{
    struct Case {
        std::uint16_t ot, tt;
        std::uint32_t rpi;
        std::uint8_t config;
        std::uint16_t otParams, ttParams;
        std::uint32_t rpiUs;
    };
    // Each parameter word is fixed flags over the size plus a fixed extra: O->T is 0x4800 | (size
    // + 6) and T->O is 0x2800 | (size + 2), so 505 + 6 = 0x1FF gives 0x49FF and 509 + 2 = 0x1FF
    // gives 0x29FF.
    const Case cases[] = {
        {8, 8, 100, 1, 0x480E, 0x280A, 100000},
        {505, 509, 200, 1, 0x49FF, 0x29FF, 200000},
        {1, 1, 500, 0, 0x4807, 0x2803, 500000},
        {32, 16, 1000, 151, 0x4826, 0x2812, 1000000},
    };
    for (const Case& c : cases) {
        ForwardOpenParams p;
        p.otSize = c.ot;
        p.ttSize = c.tt;
        p.rpiMs = c.rpi;
        p.configPoint = c.config;
        p.otPoint = 120;
        p.toPoint = 150;
        const auto f = BuildForwardOpen(p);
        // Fixed offsets: O->T RPI at 68-71 with its parameters at 72-73, T->O RPI at 74-77 with
        // its parameters at 78-79, and the config, O->T and T->O points at 95, 97 and 99.
        EXPECT_EQ(f[72] | (f[73] << 8), c.otParams) << c.ot;
        EXPECT_EQ(f[78] | (f[79] << 8), c.ttParams) << c.tt;
        const std::uint32_t ot = f[68] | (f[69] << 8) | (f[70] << 16) | (std::uint32_t(f[71]) << 24);
        const std::uint32_t to = f[74] | (f[75] << 8) | (f[76] << 16) | (std::uint32_t(f[77]) << 24);
        EXPECT_EQ(ot, c.rpiUs);
        EXPECT_EQ(to, c.rpiUs);
        EXPECT_EQ(f[95], c.config);
        EXPECT_EQ(f[97], 120);
        EXPECT_EQ(f[99], 150);
    }
}

TEST(EncapRequests, ForwardCloseWholeFrame)
{
    ForwardCloseParams p;
    p.session = 0x11223344;
    p.context = 5;
    p.connectionSerial = 0x12345;
    // Service 0x4E carries no connection IDs, only the same 16-bit serial 0x2345 the Forward Open
    // used, so its data is 38 bytes (0x26).
    EXPECT_EQ(Vec(BuildForwardClose(p)),
              Hex("6F 00 26 00 44 33 22 11 00 00 00 00 00 00 00 00 05 01 00 00 00 00 00 00 "
                  "00 00 00 00 00 04 02 00 00 00 00 00 B2 00 16 00 "
                  "4E 02 20 06 24 01 0A F0 45 23 01 00 53 41 4D 50 02 00 20 06 24 01"));
}
