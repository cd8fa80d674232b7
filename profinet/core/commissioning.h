// Commissioning is Holvast's operator procedure around the controller engine:
// Scan/Set Device (scan, choose the station, Set address and name, Signal, the
// dialog's end), FactoryReset with its wait, and Start with the one command that
// waits for a DCP procedure still running. It owns no socket, timer or widget: it
// calls the engine, follows the engine's events (absorb()), keeps its own waits as
// deadlines, and says what the operator sees as HolvastEvents in the same queue,
// after the engine event that caused them.
//
// The window and the headless run drive this one procedure. They differ only in
// CommissioningOptions: which station a scan chooses, whether the dialog's texts
// are narrated, whether Set needs a station that named its device, and whether a
// refused address stops the Sets; and in the dialog's waits (a run without a
// dialog has no person to pace).
//
// The owner's loop, after every call into the engine or into this:
//     procedure.absorb(now);  then take every event with procedure.takeEvent();
// and at Earliest(engine.nextDeadline(), procedure.nextDeadline()):
//     engine.onTime(now); procedure.onTime(now); and the same again.
#pragma once

#include <optional>
#include <string>

#include "common/core/engine.h"
#include "profinet/core/controller_engine.h"

namespace holvast {

// Which station a scan chooses.
enum class StationChoice {
    FirstAnswer,       // the first answer; the operator may pick another in the dialog
    NamedThenDevice,   // the one with the wanted name, else the first with a DeviceID, else the first
};

struct CommissioningOptions {
    StationChoice choice = StationChoice::FirstAnswer;
    bool narrate = true;             // the scan dialog's texts, panels, waits and menu states
    bool setNeedsDeviceId = true;    // Set only a station whose answer carried a DeviceID block
    bool stopAtRefusedAddress = false;  // a refused Set IP ends the Sets; the name stays unset
};

// Every wait of the procedure. The dialog's waits pace a person: the device is
// given its time to take an address (11 s) and to store what was set (21 s) while
// the dialog counts the seconds in dots. shortWaits() cuts them for tests;
// withoutDialog() leaves them out for a run that no one watches, which goes on as
// soon as each Set's own wait ended.
struct CommissioningTiming {
    ControllerTiming controller;
    int notFoundCloseMs = 4000;  // a scan that found nothing closes its dialog
    int setPauseMs = 1000;       // before Set IP, after Set NameOfStation
    int ipWriteMs = 11000;       // the device takes its address
    int deviceWritingMs = 21000; // the device stores what was set
    int factoryResetWaitMs = 101 * 100;

    static CommissioningTiming shortWaits();
    static CommissioningTiming withoutDialog(const ControllerTiming& controller);
};

// What a Set writes: the address (with mask and gateway) and the station name,
// each only when given.
struct SetPlan {
    struct Address {
        std::uint32_t ip = 0;
        std::uint32_t mask = 0;
        std::uint32_t gateway = 0;
    };
    std::optional<Address> address;
    std::optional<std::string> name;
};

class Commissioning {
public:
    explicit Commissioning(ControllerEngine& engine) : m_engine(engine) {}

    void setOptions(const CommissioningOptions& o) { m_options = o; }
    void setTexts(const OperatorTexts& t) { m_texts = t; }
    // The procedure's waits and the engine's.
    void setTiming(const CommissioningTiming& t);
    const CommissioningTiming& timing() const { return m_timing; }
    // The scan dialog's Devicename and Device-IP-Address as typed; while a station
    // is shown, Start follows them.
    void setWanted(const std::string& name, const std::string& ipText, Millis now);

    // ---- the operator's commands (false: refused, nothing began) ----
    enum class ScanStart {
        NotNow,  // a scan runs or the connection does: nothing happens
        Busy,    // another DCP procedure or Start runs: the dialog says "busy"
        Begun,
    };
    ScanStart scan(Millis now);
    // The station the dialog shows and the unicast requests address.
    void selectStation(int row, Millis now);
    bool set(const SetPlan& plan, Millis now);
    // The dialog's Set: the address when the station has another one (with `mask`
    // and the address as gateway), the name when its name is another.
    bool setToWanted(std::uint32_t mask, Millis now);
    bool signal(Millis now);
    // The operator closed the scan dialog (a Set in progress closes it itself).
    void closeScan(Millis now);
    bool factoryReset(Millis now);
    // Start; with `limit`, StartTimedOut when no input frame came by then.
    bool start(Millis now, std::optional<Millis> limit = std::nullopt);

    // ---- driving ----
    // Follows every event the engine queued since the last call; they come out of
    // takeEvent() in order, each followed by what the procedure said about it.
    void absorb(Millis now);
    void onTime(Millis now);
    std::optional<Millis> nextDeadline() const;
    std::optional<HolvastEvent> takeEvent() { return m_events.take(); }

    // ---- state ----
    bool scanRunning() const { return m_step != Step::Idle; }
    bool setRunning() const;
    int selectedRow() const { return m_row; }
    bool nameMatches() const;
    bool startAllowed() const;

private:
    enum class Step { Idle, Collecting, NotFoundClosing, Choosing, IpPause, IpWrite, NamePause, Writing };
    enum class Deferred { None, Set, FactoryReset, Start };

    void follow(const HolvastEvent& e, Millis now);
    void push(HolvastEvent::Kind kind, std::string text = {});
    void pushFlag(HolvastEvent::Kind kind, bool ok);
    void pushCode(HolvastEvent::Kind kind, int code, int result = 0);
    void line(const std::string& text);
    void panel(const std::string& text);
    void both(const std::string& text);

    int chooseStation(int devices) const;
    void scanEnded(int devices, Millis now);
    const DeviceRow* station() const;
    void showStation(int row);
    void runDeferred(Millis now);

    void beginSet(Millis now);
    void sendAddress(Millis now);
    void addressDone(Millis now);
    void nameStep(Millis now);
    void writingStep(Millis now);
    void setDone();
    void dots(int count, int ms, Millis now);
    void finishScan();

    void sendFactoryReset(Millis now);
    void factoryResetDone();

    ControllerEngine& m_engine;
    bb::EventQueue<HolvastEvent> m_events;
    CommissioningOptions m_options;
    CommissioningTiming m_timing;
    OperatorTexts m_texts;
    std::string m_wantedName = "nexilus-pn";
    std::string m_wantedIp = "172.16.48.233";

    Step m_step = Step::Idle;
    bb::Deadline m_stepDeadline;
    int m_row = -1;
    bool m_deviceFlag = false;

    // Set
    SetPlan m_plan;
    bool m_ipSent = false;
    bool m_nameSent = false;
    bool m_ipAnswered = false;    // the Set IP's wait ended
    bool m_nameAnswered = false;  // the Set NameOfStation's wait ended
    int m_ipResult = 0;
    int m_nameResult = 0;
    // The dialog's line grows one dot per part of a wait.
    bb::Deadline m_dotDeadline;
    int m_dotsLeft = 0;
    Millis m_dotStep{0};

    // FactoryReset
    bb::Deadline m_factoryDeadline;
    int m_factoryResult = 0;

    Deferred m_deferred = Deferred::None;
    SetPlan m_deferredPlan;
    std::optional<Millis> m_deferredLimit;

    // Start's limit
    bb::Deadline m_startLimit;
};

}  // namespace holvast
