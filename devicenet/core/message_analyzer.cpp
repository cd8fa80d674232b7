#include "devicenet/core/message_analyzer.h"

#include "devicenet/core/message_texts.h"

namespace murvane {

namespace {

// A data byte, or 0 beyond the frame's length.
std::uint8_t byteAt(const TCANMessage& m, std::size_t i)
{
    return i < m.bytes().size() ? m.Data[i] : 0;
}

constexpr std::uint8_t kFragmentBit = 0x80;
constexpr std::uint8_t kResponseBit = 0x80;
constexpr std::uint8_t kErrorResponse = 0x14;

void describeGroup1(const DnClass& c, FixedText& out)
{
    switch (c.MessageID) {
    case 13:
        out.append("Slave's ");
        out.appendDecimal(c.MAC);
        out.append(" IO, COS or Cyclic message");
        break;
    case 14:
        out.append("Slave's ");
        out.appendDecimal(c.MAC);
        out.append("  bit strobe response");
        break;
    case 15:
        out.append("Slave's ");
        out.appendDecimal(c.MAC);
        out.append(" IO Poll response or COS or Cyclic Acknowledge");
        break;
    default:
        out.append("unknown Message body Group 1");
        break;
    }
}

// The explicit message body: [frag] service class instance attribute.
void describeExplicit(const TCANMessage& m, FixedText& out)
{
    const std::size_t i = (byteAt(m, 0) & kFragmentBit) ? 1 : 0;
    const std::uint8_t service = byteAt(m, i + 1);
    const std::uint8_t classCode = byteAt(m, i + 2);
    const std::uint8_t instance = byteAt(m, i + 3);
    const std::uint8_t attribute = byteAt(m, i + 4);
    if (service & kResponseBit) {
        // In an error response the "class" and "instance" bytes are the general and
        // additional status codes; the line names the additional one the "specific"
        // code, abbreviated as the analyzer has always written it.
        if ((service & 0x7F) == kErrorResponse) {
            out.append("Error ");
            out.append(errorText(classCode));
            out.append(":, spec. Code = ");
            out.appendDecimal(instance);
        } else {
            out.append("no error");
        }
        return;
    }
    if (service != 0x0E && service != 0x10 && service != 0x4B && service != 0x4C)
        return;
    appendServiceText(out, service);
    out.append(":");
    out.append(classText(classCode));
    out.append(":");
    out.append("Instance=");
    out.appendDecimal(instance);
    out.append(attributeText(classCode, instance, attribute));
}

void describeGroup2(const TCANMessage& m, const DnClass& c, FixedText& out)
{
    switch (c.MessageID) {
    case 3:
        out.append("SlavesExplizitUnconnectedResponseMessage Slave");
        out.appendDecimal(c.MAC);
        break;
    case 5:
        out.append("Master (ID=");
        out.appendDecimal(c.MAC);
        out.append(") poll command");
        break;
    case 7:
        out.append("Duplicate MAC-ID Check Message Slave ");
        out.appendDecimal(c.MAC);
        break;
    default:
        describeExplicit(m, out);
        break;
    }
}

void describeGroup4(const TCANMessage& m, FixedText& out)
{
    const bool fragmented = (byteAt(m, 0) & kFragmentBit) != 0;
    if (fragmented && m.bytes().size() < 2)
        return;
    const std::uint8_t service = byteAt(m, fragmented ? 2 : 1);
    out.append((service & kResponseBit) ? "Response Msg group 4" : "Request Msg group 4");
}

}  // namespace

DnClass TDeviceNetMessageAnalyzer::Classify(const TCANMessage& msg)
{
    const std::uint16_t id = msg.ID;
    DnClass c;
    if (id <= 0x3FF) {
        c.Group = 1;
        c.MessageID = (id >> 6) & 0x0F;
        c.MAC = id & 0x3F;
    } else if (id <= 0x5FF) {
        c.Group = 2;
        c.MessageID = id & 0x07;
        c.MAC = (id >> 3) & 0x3F;
    } else if (id <= 0x7BF) {
        c.Group = 3;
        c.MessageID = 0;
        c.MAC = id & 0x3F;
    } else if (id <= 0x7EF) {
        c.Group = 4;
        c.MessageID = id & 0x3F;
        c.MAC = kNoMac;
    }
    return c;
}

void TDeviceNetMessageAnalyzer::Describe(const TCANMessage& msg, FixedText& out)
{
    out.clear();
    const DnClass c = Classify(msg);
    switch (c.Group) {
    case 1: describeGroup1(c, out); break;
    case 2: describeGroup2(msg, c, out); break;
    case 4: describeGroup4(msg, out); break;
    default: break;  // group 3 and invalid identifiers: no description
    }
}

std::string TDeviceNetMessageAnalyzer::Describe(const TCANMessage& msg)
{
    FixedText t;
    Describe(msg, t);
    return t.str();
}

}  // namespace murvane
