#include "serial/io/user_data_echo.h"

#include "common/qt/qt_bytes.h"

namespace sarvik {

QString EchoText(int code, const QByteArray& bytes)
{
    if (code == bb::kUserDataOk)
        return QString::fromLatin1(bb::BytesToHex(bb::byteSpan(bytes), kEchoCut));
    return bytes.isEmpty() ? QString() : QStringLiteral("Error in user data");
}

UserDataEcho EvaluateUserData(const QString& line)
{
    const auto r = bb::ParseUserData(line);
    UserDataEcho e;
    e.code = r.code;
    e.bytes = bb::toQByteArray(r.bytes);
    e.echo = EchoText(e.code, e.bytes);
    return e;
}

}  // namespace sarvik
