// The master's log file ("DNLOG.TXT"): opened or created when logging is switched
// on, one line per state text (the local time, a tab, the text), flushed at once so
// that nothing is lost when the program ends abruptly, closed when logging stops.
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
    void line(std::string_view text);
    void close();

    bool isOpen() const { return m_file.isOpen(); }
    QString path() const { return m_file.fileName(); }

private:
    QFile m_file;
};

}  // namespace murvane
