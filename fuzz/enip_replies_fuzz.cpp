// Feeds arbitrary bytes to everything that reads EtherNet/IP traffic from a peer:
// the scanner's TCP reply stream and its accessors, the input datagram reader, and
// the adapter simulator's request readers. Sanitizers catch any read past the data.
#include "ethernetip/core/adapter_frames.h"
#include "ethernetip/core/encap_replies.h"
#include "ethernetip/core/io_frames.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const gristel::ByteSpan input(data, size);

    // The input split in two reads, as TCP may deliver it.
    gristel::ReplyAssembler assembler;
    const auto onReply = [](gristel::ByteSpan reply) {
        if (reply.size() > gristel::kMaxReplySize)
            std::abort();
        (void)gristel::SessionHandleFromReply(reply);
        if (const auto cip = gristel::ParseCipReply(reply)) {
            if (cip->data.data() && (cip->data.data() < reply.data() ||
                                     cip->data.data() + cip->data.size() > reply.data() + reply.size()))
                std::abort();
        }
        (void)gristel::ProductNameFromReply(reply);
        (void)gristel::ForwardOpenMulticast(reply);
        (void)gristel::ForwardOpenReplyIds(reply);
    };
    const std::size_t half = size / 2;
    assembler.feed(input.first(half), onReply);
    assembler.feed(input.subspan(half), onReply);
    onReply(input.first(std::min(size, gristel::kMaxReplySize)));

    (void)gristel::ReadInputFrame(input);
    (void)gristel::ReadOutputFrame(input);
    if (gristel::ReadEncapHeader(input)) {
        if (const auto cip = gristel::SendRRDataCip(input)) {
            if (const auto request = gristel::ReadCipRequest(*cip)) {
                (void)gristel::ReadLogicalPath(request->path);
                (void)gristel::ReadForwardOpen(request->data);
                (void)gristel::ReadForwardClose(request->data);
            }
        }
    }
    return 0;
}
