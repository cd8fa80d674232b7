// Sarvik's evaluation of the user-data line: the bytes, the code, and the hex echo.
// Unlike the other tools Sarvik shows one common text for every error: "Error in
// user data" when the line produced bytes before its error, else nothing.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>

namespace sarvik {

inline constexpr std::size_t kEchoCut = 256;

struct UserDataEcho {
    int code = 0;
    QByteArray bytes;
    QString echo;
};

UserDataEcho EvaluateUserData(const QString& line);
QString EchoText(int code, const QByteArray& bytes);

}  // namespace sarvik
