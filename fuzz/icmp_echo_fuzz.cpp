// Feeds arbitrary bytes to the ICMP echo reply decoder, with and without an IPv4
// header in front (raw and datagram sockets), and checks that what it reports lies
// inside the input. Sanitizers catch any read past the data.
#include "common/io/icmp_echo.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> input(data, size);
    for (bool hasIpHeader : {false, true}) {
        if (const auto r = bb::icmp::DecodeEchoReply(input, hasIpHeader)) {
            if (r->payloadSize + bb::icmp::kHeaderSize > size)
                std::abort();
        }
    }
    (void)bb::icmp::InternetChecksum(input);

    // A request built around the input as payload checks out and reads back.
    auto request = bb::icmp::EncodeEchoRequest(0x1234, std::uint16_t(size), input);
    if (bb::icmp::InternetChecksum(request) != 0)
        std::abort();
    request[0] = bb::icmp::kEchoReply;
    const auto back = bb::icmp::DecodeEchoReply(request, false);
    if (!back || back->identifier != 0x1234 || back->sequence != std::uint16_t(size) || back->payloadSize != size)
        std::abort();
    return 0;
}
