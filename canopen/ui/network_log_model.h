// Brisel's "Network" page: the shared bus monitor page with the CANopen describer,
// one line per frame sent or received, " %3.3X         %d       %s" (COB-ID, Len, data
// in hex) followed by a short description of the frame.
//
// The page holds the last kCap lines, not an unbounded text: at line rate the
// converter brings about 350 frames a second, and a text control that keeps every
// line grows by a million lines an hour and relays its whole document as it does.
#pragma once

#include "canlink/ui/bus_monitor_model.h"

namespace brisel {

class NetworkLogModel : public canlink::BusMonitorModel {
    Q_OBJECT
public:
    static constexpr std::size_t kCap = 100000;
    static constexpr int kBatchMs = BusMonitorModel::kBatchMs;

    explicit NetworkLogModel(QObject* parent = nullptr);
};

}  // namespace brisel
