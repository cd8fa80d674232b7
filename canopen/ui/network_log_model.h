// Brisel's "Network" page: the shared bus monitor page with the CANopen describer,
// one line per frame sent or received, " %3.3X         %d       %s" (COB-ID, Len, data
// in hex) followed by a short description of the frame; with the node's PDO map a
// PDO of the map is described by its mapped objects and their values.
//
// The page holds the last kCap lines, not an unbounded text: at line rate the
// converter brings about 350 frames a second, and a text control that keeps every
// line grows by a million lines an hour and relays its whole document as it does.
//
// Lines are described when they are painted, so a new map (another node chosen)
// describes the lines already on the page by it too.
#pragma once

#include <optional>

#include "canlink/ui/bus_monitor_model.h"
#include "canopen/core/pdo_mapping.h"

namespace brisel {

class NetworkLogModel : public canlink::BusMonitorModel {
    Q_OBJECT
public:
    static constexpr std::size_t kCap = 100000;
    static constexpr int kBatchMs = BusMonitorModel::kBatchMs;

    explicit NetworkLogModel(QObject* parent = nullptr);

    // The map PDOs are decoded by; empty: described by the predefined set only.
    void setPdoMap(std::optional<PdoMap> map);
    const std::optional<PdoMap>& pdoMap() const { return m_pdos; }

private:
    std::optional<PdoMap> m_pdos;
};

}  // namespace brisel
