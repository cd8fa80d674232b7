// Serial lock files: LCK..<device> in the lock directories, by which programs on
// one machine tell each other that a port is taken.
//
// Three forms are about: the HDB/UUCP form that minicom, picocom and most terminals
// write ("%10d\n", the holder's pid in ASCII, right-aligned), the older binary form
// (the pid as a native int, four bytes), and Qt's (the pid on the first of several
// lines). A lock whose holder is alive keeps the port, whichever user the holder
// runs as; only a lock of a process that is gone may be cleared. This file only
// reads locks; QSerialPort writes and clears its own.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bb {

// "/dev/ttyUSB0" -> "LCK..ttyUSB0", "/dev/pts/5" -> "LCK..pts_5" (as QSerialPort names it).
std::string SerialLockFileName(std::string_view devicePath);

// The directories searched for lock files, in order.
std::vector<std::string> SerialLockDirectories();

// The pid a lock file's content names, in either form; nullopt for anything else.
std::optional<long> ParseSerialLockPid(std::span<const char> content);

// True while the process exists, also when it belongs to another user (kill()
// then fails with EPERM: the process is there, we may only not signal it).
bool ProcessRunning(long pid);

// The pid of a live process other than this one that holds a lock file for the
// device; nullopt when there is none.
std::optional<long> SerialLockHolder(std::string_view devicePath);

}  // namespace bb
