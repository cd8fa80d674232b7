#include "serial/io/user_data_echo.h"

namespace sarvik {

QString ErrorEcho(const bb::UserDataResult& result)
{
    return result.bytes.empty() ? QString() : QStringLiteral("Error in user data");
}

}  // namespace sarvik
