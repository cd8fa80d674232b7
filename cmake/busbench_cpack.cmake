# The Debian package of the suite: `cpack -G DEB` in a build tree (scripts/package-deb.sh
# makes one). Installs under /usr; the library dependencies come from dpkg-shlibdeps.
# The package has no maintainer scripts: it sets no capability and touches no group
# (README.Debian says how to grant them).
include_guard(GLOBAL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME busbench)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Zerrik)
set(CPACK_PACKAGE_CONTACT "Busbench developers <busbench@zerrik.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "test tools for bringing a protocol gateway into service")
# The long text below the summary line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Seven desktop tools for the commissioning engineer who brings an industrial
protocol gateway into service. Each plays the counterpart the gateway
expects on one of its sides, sends the bytes typed in a small escape
notation and lists what comes back with time stamps:
 - sarvik: terminal for the gateway's serial application interface;
 - murvane: DeviceNet master through a serial-to-CAN converter;
 - brisel: CANopen master (NMT, expedited SDO) through the same converter;
 - tolvik: PROFIBUS-DP master for one slave, GSD configuration, DPV1;
 - vanmir: raw TCP (client or server) and UDP exchange;
 - holvast: PROFINET IO controller for one device over raw Ethernet;
 - gristel: EtherNet/IP scanner with one class 1 I/O connection.
Every tool also runs without a window for scripts. Simulators of the
gateway's side are included.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The Help command opens the page through xdg-open.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS xdg-utils)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
