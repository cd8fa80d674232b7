// gristel-sim as a child process for a test: the shared SimProcess on the simulator
// this build made, ready once it prints its "listening" line.
#pragma once

#include "common/testing/sim_process.h"

class SimProcess : public bb::test::SimProcess {
public:
    explicit SimProcess(const QStringList& args) : bb::test::SimProcess(QStringLiteral(GRISTEL_SIM_PATH), args) {}
    bool ready() { return waitForLine(QStringLiteral("listening;"), 5000); }
};
