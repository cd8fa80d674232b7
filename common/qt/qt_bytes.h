// Glue between the Qt-free cores (byte spans, UTF-16 views) and Qt's containers,
// for every Qt layer of the suite. Header only; needs QtCore.
#pragma once

#include "common/core/xstrings.h"

#include <QByteArray>
#include <QString>

namespace bb {

inline ByteSpan byteSpan(const QByteArray& bytes)
{
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())};
}

inline QByteArray toQByteArray(ByteSpan bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// The user-data evaluation of a line as the widgets hold it.
inline UserDataResult ParseUserData(const QString& line)
{
    return ParseUserData(std::u16string_view(reinterpret_cast<const char16_t*>(line.utf16()), static_cast<std::size_t>(line.size())));
}

}  // namespace bb
