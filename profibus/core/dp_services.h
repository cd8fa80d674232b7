// The DP services as FDL requests (IEC 61158 type 3 DP / EN 50170): the service
// access points, the Set_Prm and diagnosis octets, and builders for the telegrams a
// class 1 master sends and a slave answers. Every DP request here is an SRD high;
// the FCB/FCV bits are the caller's (they belong to the station pair, not the
// service). What a slave does with a request is DpSlave's job.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "common/core/bytes.h"
#include "profibus/core/fdl_telegram.h"

namespace tolvik::dp {

// Slave SAPs (the master's SSAP is 62 for the DP services).
inline constexpr std::uint8_t kSapMasterDefault = 62;
inline constexpr std::uint8_t kSapSetSlaveAdd = 55;
inline constexpr std::uint8_t kSapRdInp = 56;
inline constexpr std::uint8_t kSapRdOutp = 57;
inline constexpr std::uint8_t kSapGlobalControl = 58;
inline constexpr std::uint8_t kSapGetCfg = 59;
inline constexpr std::uint8_t kSapSlaveDiag = 60;
inline constexpr std::uint8_t kSapSetPrm = 61;
inline constexpr std::uint8_t kSapChkCfg = 62;
// DPV1: class 1 acyclic (MSAC_C1), class 2 initiate at the slave, the class 2 master.
inline constexpr std::uint8_t kSapMsac1 = 51;
inline constexpr std::uint8_t kSapMsac2Master = 50;
inline constexpr std::uint8_t kSapMsac2Initiate = 49;
inline constexpr std::uint8_t kSapMsac2Highest = 48;  // connection SAPs are 0..48

inline constexpr std::size_t kMaxIoLength = 244;      // inputs or outputs of one slave
inline constexpr std::size_t kMaxCfgLength = 244;
inline constexpr std::size_t kPrmHeaderSize = 7;
inline constexpr std::size_t kMaxUserPrmLength = 244 - kPrmHeaderSize;
inline constexpr std::size_t kStdDiagSize = 6;
inline constexpr std::size_t kMaxDiagLength = 244;

// Set_Prm octet 1, Station_Status.
namespace prm {
inline constexpr std::uint8_t kWdOn = 0x08;
inline constexpr std::uint8_t kFreezeReq = 0x10;
inline constexpr std::uint8_t kSyncReq = 0x20;
inline constexpr std::uint8_t kUnlockReq = 0x40;
inline constexpr std::uint8_t kLockReq = 0x80;
}  // namespace prm

// Diagnosis octets 1 to 3.
namespace diag {
inline constexpr std::uint8_t kStationNonExistent = 0x01;  // octet 1; set by the master
inline constexpr std::uint8_t kStationNotReady = 0x02;
inline constexpr std::uint8_t kCfgFault = 0x04;
inline constexpr std::uint8_t kExtDiag = 0x08;
inline constexpr std::uint8_t kNotSupported = 0x10;
inline constexpr std::uint8_t kInvalidSlaveResponse = 0x20;  // set by the master
inline constexpr std::uint8_t kPrmFault = 0x40;
inline constexpr std::uint8_t kMasterLock = 0x80;
inline constexpr std::uint8_t kPrmReq = 0x01;  // octet 2
inline constexpr std::uint8_t kStatDiag = 0x02;
inline constexpr std::uint8_t kAlwaysOne = 0x04;
inline constexpr std::uint8_t kWdOn = 0x08;
inline constexpr std::uint8_t kFreezeMode = 0x10;
inline constexpr std::uint8_t kSyncMode = 0x20;
inline constexpr std::uint8_t kDeactivated = 0x80;  // set by the master
inline constexpr std::uint8_t kExtDiagOverflow = 0x80;  // octet 3
inline constexpr std::uint8_t kNoMaster = 0xFF;         // octet 4 before a Set_Prm
}  // namespace diag

// Set_Prm octets 1..7 and the user parameters.
struct PrmData {
    std::uint8_t stationStatus = prm::kLockReq | prm::kWdOn;
    std::uint8_t wdFact1 = 1;
    std::uint8_t wdFact2 = 1;
    std::uint8_t minTsdr = 0;
    std::uint16_t identNumber = 0;
    std::uint8_t groupIdent = 0;
    std::uint8_t userPrmLength = 0;
    std::array<std::uint8_t, kMaxUserPrmLength> userPrm{};

    bb::ByteSpan userPrmBytes() const { return bb::ByteSpan(userPrm.data(), userPrmLength); }
    // The watchdog the factors give (10 ms units), or nothing with WD_On clear.
    std::optional<int> watchdogMs() const;
};

// The Set_Prm DU; nothing when the user parameters do not fit.
std::optional<PrmData> ReadPrm(bb::ByteSpan du);
std::size_t WritePrm(const PrmData& p, std::span<std::uint8_t> out);

// The standard diagnosis and what follows it.
struct Diagnosis {
    std::array<std::uint8_t, kStdDiagSize> octets{};
    std::uint8_t extLength = 0;
    std::array<std::uint8_t, kMaxDiagLength - kStdDiagSize> ext{};

    std::uint8_t status1() const { return octets[0]; }
    std::uint8_t status2() const { return octets[1]; }
    std::uint8_t status3() const { return octets[2]; }
    std::uint8_t masterAddress() const { return octets[3]; }
    std::uint16_t identNumber() const { return std::uint16_t(octets[4] << 8 | octets[5]); }
    bb::ByteSpan extBytes() const { return bb::ByteSpan(ext.data(), extLength); }
};

// A Slave_Diag response DU: at least the six standard octets, at most 244 bytes.
std::optional<Diagnosis> ReadDiagnosis(bb::ByteSpan du);

// Requests from master `ms` to slave `sl` with function code `fc` (SRD high plus the
// caller's FCB/FCV bits).
fdl::Telegram SlaveDiagRequest(std::uint8_t sl, std::uint8_t ms, std::uint8_t fc);
fdl::Telegram SetPrmRequest(std::uint8_t sl, std::uint8_t ms, std::uint8_t fc, const PrmData& p);
fdl::Telegram ChkCfgRequest(std::uint8_t sl, std::uint8_t ms, std::uint8_t fc, bb::ByteSpan cfg);
fdl::Telegram GetCfgRequest(std::uint8_t sl, std::uint8_t ms, std::uint8_t fc);
fdl::Telegram DataExchangeRequest(std::uint8_t sl, std::uint8_t ms, std::uint8_t fc, bb::ByteSpan outputs);

// SRD high with the frame count bits: the first telegram to a station goes with
// FCB = 1 and FCV = 0, each later one with FCV = 1 and FCB toggled.
class FrameCount {
public:
    std::uint8_t next();
    // The FC of the telegram last made, for a retry that must repeat it unchanged.
    std::uint8_t last() const { return m_last; }
    void restart() { m_started = false; }

private:
    bool m_started = false;
    bool m_fcb = true;
    std::uint8_t m_last = 0;
};

// Input and output bytes of a configuration, by the identifier formats of DP.
struct IoLengths {
    int inputs = 0;
    int outputs = 0;
    friend bool operator==(const IoLengths&, const IoLengths&) = default;
};
IoLengths CalculateConfig(bb::ByteSpan cfg);

}  // namespace tolvik::dp
