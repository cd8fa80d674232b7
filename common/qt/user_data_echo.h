// The hex echo of an evaluated user-data line, shared by the line widget and the
// headless runner: the bytes in hex (cut to the tool's number of bytes) for a valid
// line, else the tool's message for the result (by default the text of the code).
#pragma once

#include "common/core/xstrings.h"

#include <QString>

#include <functional>

namespace bb {

// A tool's own error echo; it sees the whole result (some tools' texts depend on
// whether the line produced bytes before its error).
using UserDataMessageFn = std::function<QString(const UserDataResult& result)>;

inline QString UserDataEcho(const UserDataResult& r, std::size_t echoCut, const UserDataMessageFn& message)
{
    if (r.code == kUserDataOk)
        return QString::fromLatin1(BytesToHex(r.bytes, echoCut));
    if (message)
        return message(r);
    return QString::fromStdString(UserDataMessage(r.code));
}

}  // namespace bb
