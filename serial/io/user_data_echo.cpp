#include "serial/io/user_data_echo.h"

#include "common/core/xstrings.h"

namespace sarvik {

QString EchoText(int code, const QByteArray& bytes)
{
    if (code == bb::kUserDataOk)
        return QString::fromLatin1(bb::BytesToHex(
            bb::ByteSpan(reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())),
            kEchoCut));
    return bytes.isEmpty() ? QString() : QStringLiteral("Error in user data");
}

UserDataEcho EvaluateUserData(const QString& line)
{
    const auto r = bb::ParseUserData(
        std::u16string_view(reinterpret_cast<const char16_t*>(line.utf16()), static_cast<std::size_t>(line.size())));
    UserDataEcho e;
    e.code = r.code;
    e.bytes = QByteArray(reinterpret_cast<const char*>(r.bytes.data()), static_cast<qsizetype>(r.bytes.size()));
    e.echo = EchoText(e.code, e.bytes);
    return e;
}

}  // namespace sarvik
