// A wire between two network namespaces for Holvast's end-to-end tests: namespace
// "<prefix>c" holds the controller's end (hvc0, 172.16.48.1/24), "<prefix>d" the
// device's end (hvd0, 172.16.48.233/24), IPv6 off so that only the test's own
// traffic crosses. Made by `ip` as root; the destructor removes both namespaces and
// with them the pair. Programs run inside a namespace through `ip netns exec`.
#pragma once

#include <QString>
#include <QStringList>

namespace holvast::test {

class VethNetwork {
public:
    // Why the network cannot be made here (not root, no `ip`), or empty.
    static QString unavailableReason();

    VethNetwork();
    ~VethNetwork();
    VethNetwork(const VethNetwork&) = delete;
    VethNetwork& operator=(const VethNetwork&) = delete;

    bool ok() const { return m_ok; }
    const QString& error() const { return m_error; }
    QString controllerNs() const { return m_prefix + "c"; }
    QString deviceNs() const { return m_prefix + "d"; }
    static QString controllerIf() { return QStringLiteral("hvc0"); }
    static QString deviceIf() { return QStringLiteral("hvd0"); }

    // Moves the calling thread (and the threads it starts later) into the
    // controller's namespace; false when that failed.
    bool enterControllerNamespace();

    // `ip netns exec NS program args...` as one argument list for QProcess("ip", ...).
    static QStringList inNamespace(const QString& ns, const QString& program, const QStringList& args);

private:
    bool run(const QStringList& args);

    QString m_prefix;
    bool m_ok = false;
    QString m_error;
};

}  // namespace holvast::test
