// The master's log file ("DNLOG.TXT"): opened or created when logging is switched
// on, one line per state text (the local time, a tab, the text), written unbuffered so
// that nothing is lost when the program ends abruptly and a line that does not fit
// (a full disk) is known at once instead of piling up in a buffer; closed when
// logging stops.
//
// The file lives in the user's data folder: on Linux $XDG_DATA_HOME/busbench
// (~/.local/share/busbench when the variable is not set); elsewhere the platform's
// generic data folder with busbench below it.
#pragma once

#include <QFile>
#include <QString>

#include <string_view>

namespace murvane {

class DeviceNetLogFile {
public:
    static QString folder();

    // Opens `name` in folder() for appending; false with the reason when it cannot.
    bool open(const QString& name, QString* error = nullptr);
    // False when the line could not be written whole; errorString() says why.
    bool line(std::string_view text);
    void close();

    bool isOpen() const { return m_file.isOpen(); }
    QString path() const { return m_file.fileName(); }
    QString errorString() const { return m_file.errorString(); }

private:
    QFile m_file;
};

}  // namespace murvane
