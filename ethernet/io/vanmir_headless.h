// Vanmir without a window: `vanmir --headless (--tcp-client HOST:PORT |
// --tcp-server PORT | --udp LOCALPORT --remote HOST:PORT) [--send LINE]...
// [--every MS --count N] [--for SECONDS] [--connect-timeout MS]`.
// The session runs exactly as under the window; received chunks print as `in;`,
// sends as `out;`, the "Info" log lines as `state;`, raised errors as `error;`.
#pragma once

namespace vanmir {

// Needs a QCoreApplication. Returns the process exit status.
int RunHeadless(int argc, char** argv);

}  // namespace vanmir
