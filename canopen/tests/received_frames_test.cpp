// Sorting received frames and reading SDO responses, abort codes in words.
#include <gtest/gtest.h>

#include "canopen/core/received_frames.h"
#include "canopen/core/sdo_abort_codes.h"

using namespace brisel;
using canlink::makeMessage;

TEST(ReceivedFrames, RouteByIdentifier)
{
    struct Case {
        std::uint16_t id;
        FrameRoute route;
    };
    const Case cases[] = {
        {0x000, FrameRoute::InputList}, {0x185, FrameRoute::InputList}, {0x4FF, FrameRoute::InputList},
        {0x500, FrameRoute::ImageOnly},                                      // neither path, as always
        {0x505, FrameRoute::ImageOnly},                                      // RPDO4
        {0x580, FrameRoute::ImageOnly},
        {0x581, FrameRoute::SdoResponse}, {0x585, FrameRoute::SdoResponse}, {0x5FF, FrameRoute::SdoResponse},
        {0x605, FrameRoute::ImageOnly},                                      // another client's request
        {0x705, FrameRoute::ImageOnly},                                      // heartbeat / boot-up
        {0xFF01, FrameRoute::ImageOnly},
    };
    for (const Case& c : cases)
        EXPECT_EQ(routeFrame(makeMessage(c.id, {0x05})), c.route) << std::hex << c.id;
}

TEST(ReceivedFrames, SdoResponseValueBytes)
{
    struct Case {
        const char* what;
        canlink::TCANMessage msg;
        const char* text;
        bool abort;
    };
    const Case cases[] = {
        {"upload 1 byte", makeMessage(0x585, {0x4F, 0x00, 0x10, 0x00, 0x91, 0x01, 0x00, 0x00}), "91 ", false},
        {"upload 2 bytes", makeMessage(0x585, {0x4B, 0x00, 0x10, 0x00, 0x34, 0x12, 0x00, 0x00}), "34 12 ", false},
        {"upload 3 bytes", makeMessage(0x585, {0x47, 0x00, 0x10, 0x00, 0x56, 0x34, 0x12, 0x00}), "56 34 12 ", false},
        {"upload 4 bytes", makeMessage(0x585, {0x43, 0x18, 0x10, 0x01, 0x78, 0x56, 0x34, 0x12}), "78 56 34 12 ", false},
        {"upload, size not stated", makeMessage(0x585, {0x42, 0x00, 0x10, 0x00, 1, 2, 3, 4}), "01 02 03 04 ", false},
        {"download confirmed", makeMessage(0x585, {0x60, 0x00, 0x62, 0x01, 0, 0, 0, 0}), "00 00 00 00 ", false},
        {"abort", makeMessage(0x585, {0x80, 0x00, 0x10, 0x00, 0x00, 0x00, 0x02, 0x06}), "00 00 02 06 ", true},
        {"short frame shows only its own bytes", makeMessage(0x585, {0x43, 0x00, 0x10, 0x00, 0xAA}), "AA ", false},
        {"no value bytes at all", makeMessage(0x585, {0x4F, 0x00}), "", false},
    };
    for (const Case& c : cases) {
        const SdoResult r = decodeSdoResponse(c.msg);
        EXPECT_EQ(r.dataText, c.text) << c.what;
        EXPECT_EQ(r.abort, c.abort) << c.what;
    }
}

TEST(ReceivedFrames, AbortInWords)
{
    const SdoResult r = decodeSdoResponse(makeMessage(0x585, {0x80, 0x00, 0x10, 0x00, 0x00, 0x00, 0x02, 0x06}));
    EXPECT_EQ(r.abortCode, 0x06020000u);
    EXPECT_EQ(sdoAbortInfo(r), (std::vector<std::string>{
                                   "Error during SDO-Transfer",
                                   "Abort code 0602 0000 at 1000:00: Object does not exist in the object dictionary"}));

    struct Case {
        std::uint32_t code;
        const char* text;
    };
    const Case cases[] = {
        {0x05030000, "Toggle bit not alternated"},
        {0x05040000, "SDO protocol timed out"},
        {0x05040001, "Client/server command specifier not valid or unknown"},
        {0x05040005, "Out of memory"},
        {0x06010002, "Attempt to write a read only object"},
        {0x06070012, "Data type does not match, length of service parameter too high"},
        {0x06090011, "Sub-index does not exist"},
        {0x060A0023, "Resource not available: SDO connection"},
        {0x08000000, "General error"},
        {0x08000022, "Data cannot be transferred or stored to the application because of the present device state"},
        {0x12345678, "Unknown abort code"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sdoAbortText(c.code), c.text) << std::hex << c.code;
    EXPECT_EQ(sdoAbortCodeText(0x060A0023), "060A 0023");
}

TEST(ReceivedFrames, InputRowTexts)
{
    EXPECT_EQ(idText(0x085), "085");
    EXPECT_EQ(idText(0x7E5), "7E5");
    EXPECT_EQ(hexPairsText(makeMessage(0x185, {0x11, 0xAB, 0x00})), "11 AB 00 ");
    EXPECT_EQ(hexPairsText(makeMessage(0x185, {})), "");
}
