// `sarvik --headless`: the session without a window, driven from the command line.
//
//   sarvik --headless --port NAME [--baud N] [--databits 7|8] [--stopbits 1|2]
//          [--parity none|even|odd|mark|space] [--delay-index 0..5]
//          [--send LINE]... [--every MS --count N] [--for SECONDS]
//
// Received telegrams are cut by the same framing as in the window. Nothing is read
// from or written to the stored settings.
#pragma once

namespace sarvik {

// Runs with its own QCoreApplication; returns the exit status.
int RunHeadless(int argc, char** argv);

}  // namespace sarvik
