// "Read all": the readable objects of the EDS in the file's order, and the inventory's
// lines as the answers come (a value, an abort, a time-out, one still outstanding).
#include <gtest/gtest.h>

#include "canopen/core/device_inventory.h"
#include "canopen/core/received_frames.h"
#include "common/testing/test_bytes.h"

using namespace brisel;
using bb::test::Hex;

TEST(DeviceInventory, ReadableObjectsInOrderWithTheirOutcomes)
{
    const EdsRead eds = readEds(
        "[1000]\nParameterName=Device type\nDataType=7\nAccessType=ro\n"
        "[1008]\nParameterName=Manufacturer device name\nDataType=9\nAccessType=const\n"
        "[1018sub1]\nParameterName=Vendor-ID\nDataType=7\nAccessType=ro\n"
        "[2000]\nParameterName=Set point\nDataType=2\nAccessType=rw\n"
        "[6200sub1]\nParameterName=Output 1\nDataType=5\nAccessType=wo\n");
    ASSERT_TRUE(eds.file) << eds.error;
    DeviceInventory inventory(*eds.file);
    std::vector<std::string> reads;
    for (const auto& o : inventory.reads())
        reads.push_back(std::to_string(o.index) + ":" + std::to_string(o.subIndex));
    EXPECT_EQ(reads, (std::vector<std::string>{"4096:0", "4104:0", "4120:1", "8192:0"}));  // not the write-only

    SdoResult vendor = segmentedUploadResult(0x1018, 0x01, Hex("BB 00 00 00"));
    inventory.record(vendor);
    inventory.record(abortResult(0x1000, 0x00, 0x06020000));
    inventory.recordTimeout(0x1008, 0x00);
    inventory.record(segmentedUploadResult(0x3000, 0x00, Hex("01")));  // not in the inventory
    EXPECT_FALSE(inventory.complete());
    EXPECT_EQ(inventory.text(),
              "1000:00 Device type: Abort code 0602 0000: Object does not exist in the object dictionary\n"
              "1008:00 Manufacturer device name: SDO protocol timed out\n"
              "1018:01 Vendor-ID = 0x000000BB\n"
              "2000:00 Set point (not read)\n");
    inventory.record(segmentedUploadResult(0x2000, 0x00, Hex("F9")));
    inventory.record(segmentedUploadResult(0x2000, 0x00, Hex("F9")));  // twice counts once
    EXPECT_TRUE(inventory.complete());
    EXPECT_NE(inventory.text().find("2000:00 Set point = -7\n"), std::string::npos);
}
