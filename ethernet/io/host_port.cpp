#include "ethernet/io/host_port.h"

namespace vanmir {

bool SplitHostPort(const QString& text, std::string* host, std::string* port)
{
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return false;
    *host = text.left(colon).toStdString();
    *port = text.mid(colon + 1).toStdString();
    return true;
}

}  // namespace vanmir
