# The Linux layer under the platform interfaces: X11 key grabs (xcb), the launcher badge and the time-zone watch
# (D-Bus), the day-change timer, the desktop notification centre (D-Bus). Included from src/CMakeLists.txt, after the session layer.
find_package(Qt6 6.4 REQUIRED COMPONENTS Gui DBus)
find_package(PkgConfig REQUIRED)
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb xcb-keysyms)
kovra_add_layer(Platform PUBLIC kovra_notifications Qt6::Gui Qt6::DBus PRIVATE PkgConfig::XCB QCoro6::DBus)
