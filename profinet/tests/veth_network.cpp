#include "profinet/tests/veth_network.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

namespace holvast::test {

namespace {

void Quietly(const QStringList& args)
{
    QProcess p;
    p.start("ip", args);
    p.waitForFinished(10000);
}

}  // namespace

QString VethNetwork::unavailableReason()
{
    if (::geteuid() != 0)
        return QStringLiteral("needs root to create network namespaces and a veth pair (CI runs as root)");
    if (QStandardPaths::findExecutable("ip").isEmpty())
        return QStringLiteral("needs the ip command (iproute2)");
    return {};
}

VethNetwork::VethNetwork() : m_prefix(QStringLiteral("hv%1").arg(QCoreApplication::applicationPid()))
{
    const QString c = controllerNs(), d = deviceNs();
    // Left over from a test that was killed: start clean.
    Quietly({"netns", "del", c});
    Quietly({"netns", "del", d});
    m_ok = run({"netns", "add", c}) && run({"netns", "add", d}) &&
           run({"link", "add", controllerIf(), "netns", c, "type", "veth", "peer", "name", deviceIf(), "netns", d});
    for (const auto& [ns, dev, addr] : {std::tuple{c, controllerIf(), QStringLiteral("172.16.48.1/24")},
                                        std::tuple{d, deviceIf(), QStringLiteral("172.16.48.233/24")}}) {
        m_ok = m_ok && run({"netns", "exec", ns, "sysctl", "-qw", "net.ipv6.conf.all.disable_ipv6=1"}) &&
               run({"netns", "exec", ns, "sysctl", "-qw", "net.ipv6.conf.default.disable_ipv6=1"}) &&
               run({"-n", ns, "addr", "add", addr, "dev", dev}) && run({"-n", ns, "link", "set", dev, "up"}) &&
               run({"-n", ns, "link", "set", "lo", "up"});
    }
}

VethNetwork::~VethNetwork()
{
    Quietly({"netns", "del", controllerNs()});
    Quietly({"netns", "del", deviceNs()});
}

bool VethNetwork::enterControllerNamespace()
{
    const QByteArray path = ("/run/netns/" + controllerNs()).toLocal8Bit();
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::setns(fd, CLONE_NEWNET) == 0;
    ::close(fd);
    return ok;
}

QStringList VethNetwork::inNamespace(const QString& ns, const QString& program, const QStringList& args)
{
    return QStringList{"netns", "exec", ns, program} + args;
}

bool VethNetwork::run(const QStringList& args)
{
    QProcess p;
    p.start("ip", args);
    if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        m_error = "ip " + args.join(' ') + ": " + QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
        return false;
    }
    return true;
}

}  // namespace holvast::test
