// holvast-sim: a simulated PROFINET IO device on a network interface, for Holvast's
// end-to-end tests and demo. It prints one line per event ("ready;...", "dcp;...",
// "ar;...", "alarm;...", "silent;...") and runs until SIGINT/SIGTERM or --for.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "common/core/ipv4_text.h"
#include "sim/profinet/device_host.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int)
{
    g_stop = 1;
}

void Usage()
{
    std::puts(
        "usage: holvast-sim --interface IFACE [options]\n"
        "  --name NAME            station name (default nexilus-pn; \"\" for none)\n"
        "  --ip A.B.C.D/MASK      the device's address (default: the interface's)\n"
        "  --no-ip                start without an address (a controller sets one)\n"
        "  --tagged               802.1Q tag on input and alarm frames\n"
        "  --no-device-id         answer Identify without a DeviceID block\n"
        "  --module-diff          report a module difference for slots 1 and 2\n"
        "  --gsdml FILE           be the device the GSDML describes (its identity, access\n"
        "                         points, modules per slot, parameter records)\n"
        "  --plug SLOT=ID         with --gsdml: the module in a slot (repeatable; without\n"
        "                         any, every module the access point allows where expected)\n"
        "  --refuse-connect HEX   answer Connect with this PNIO status\n"
        "  --alarm-after S        raise a process alarm S seconds after the AR first runs\n"
        "  --silent-after S       fall silent S seconds after the AR first runs ...\n"
        "  --silent-for S         ... for S seconds (default 5)\n"
        "  --capture FILE         write a pcap capture of the session\n"
        "  --for S                exit after S seconds");
}

}  // namespace

int main(int argc, char** argv)
{
    pnsim::HostOptions o;
    o.silentFor = 5;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "holvast-sim: %s needs a value\n", a.c_str());
                std::exit(64);
            }
            return argv[++i];
        };
        if (a == "--interface") {
            o.interface = value();
        } else if (a == "--name") {
            o.device.name = value();
        } else if (a == "--ip") {
            const std::string v = value();
            const auto slash = v.find('/');
            const auto ip = bb::ParseIpv4(v.substr(0, slash));
            const auto mask = slash == std::string::npos ? std::optional<std::uint32_t>(0xFFFFFF00u)
                                                         : bb::ParseIpv4(v.substr(slash + 1));
            if (!ip || !mask) {
                std::fprintf(stderr, "holvast-sim: --ip takes A.B.C.D/MASK\n");
                return 64;
            }
            o.device.ip = *ip;
            o.device.mask = *mask;
            o.device.gateway = *ip;
        } else if (a == "--no-ip") {
            o.keepInterfaceIp = false;
        } else if (a == "--tagged") {
            o.device.tagged = true;
        } else if (a == "--no-device-id") {
            o.device.deviceIdBlock = false;
        } else if (a == "--module-diff") {
            o.moduleDiff = true;
        } else if (a == "--gsdml") {
            const std::string file = value();
            std::ifstream in(file, std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            auto g = holvast::ReadGsdml(text.str());
            if (!in || std::holds_alternative<holvast::GsdmlError>(g)) {
                std::fprintf(stderr, "holvast-sim: %s: %s\n", file.c_str(),
                             in ? std::get<holvast::GsdmlError>(g).text().c_str() : "cannot be read");
                return 64;
            }
            auto gsdml = std::make_shared<const holvast::Gsdml>(std::move(std::get<holvast::Gsdml>(g)));
            o.device.vendorId = gsdml->vendorId;
            o.device.deviceId = gsdml->deviceId;
            o.device.im0.vendorId = gsdml->vendorId;
            o.device.im0.orderId = gsdml->daps.front().module.orderNumber;
            o.device.gsdml = std::move(gsdml);
        } else if (a == "--plug") {
            const auto choice = holvast::ParseModuleChoice(value());
            if (!choice) {
                std::fprintf(stderr, "holvast-sim: --plug takes SLOT=ID\n");
                return 64;
            }
            o.device.plugged[choice->slot] = choice->moduleId;
        } else if (a == "--refuse-connect") {
            o.connectStatus = std::uint32_t(std::strtoul(value().c_str(), nullptr, 16));
        } else if (a == "--alarm-after") {
            o.alarmAfter = std::atof(value().c_str());
        } else if (a == "--silent-after") {
            o.silentAfter = std::atof(value().c_str());
        } else if (a == "--silent-for") {
            o.silentFor = std::atof(value().c_str());
        } else if (a == "--capture") {
            o.capture = value();
        } else if (a == "--for") {
            o.runFor = std::atof(value().c_str());
        } else if (a == "-h" || a == "--help") {
            Usage();
            return 0;
        } else {
            std::fprintf(stderr, "holvast-sim: unknown option %s\n", a.c_str());
            Usage();
            return 64;
        }
    }
    if (!o.device.plugged.empty() && !o.device.gsdml) {
        std::fprintf(stderr, "holvast-sim: --plug needs --gsdml\n");
        return 64;
    }
    if (o.interface.empty()) {
        Usage();
        return 64;
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    pnsim::DeviceHost host(o);
    if (const auto error = host.open()) {
        std::fprintf(stderr, "holvast-sim: %s\n", error->c_str());
        return 3;
    }
    host.run([] { return g_stop != 0; });
    return 0;
}
