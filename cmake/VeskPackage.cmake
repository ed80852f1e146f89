# The workstation package: `cmake --build build --target package` (./vesk.sh package) writes
# vesk_<version>_<arch>.deb into the build tree. The program, the scale library (private, in
# /usr/lib/vesk), the tools, the report templates under /usr/share/vesk, a desktop entry and icon, an
# example system-wide settings file without a password and the manual pages.
include(GNUInstallDirs)

set(VESK_PKG_SRC ${CMAKE_SOURCE_DIR}/packaging)
set(VESK_PKG_GEN ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${VESK_PKG_GEN}/man)

# The installed programs find the private scale library where the package puts it.
set_target_properties(Vesk PROPERTIES INSTALL_RPATH "/usr/lib/vesk")
install(TARGETS Vesk vesk-initdb vesk-report vesk-scale-sim RUNTIME DESTINATION bin)
install(TARGETS Pondix LIBRARY DESTINATION lib/vesk NAMELINK_SKIP)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/templates/ DESTINATION share/vesk
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
  DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(FILES ${VESK_PKG_SRC}/vesk.desktop DESTINATION share/applications)
install(FILES ${VESK_PKG_SRC}/vesk.svg DESTINATION share/icons/hicolor/scalable/apps)
install(FILES ${VESK_PKG_SRC}/connections.ini DESTINATION /etc/xdg/vesk)
install(FILES ${VESK_PKG_SRC}/copyright DESTINATION share/doc/vesk)

# Manual pages and the changelog, compressed as Debian wants them (gzip -9n: no name, no time).
set(VESK_GZ_FILES "")
foreach(page Vesk vesk-initdb vesk-report vesk-scale-sim)
  configure_file(${VESK_PKG_SRC}/man/${page}.1 ${VESK_PKG_GEN}/man/${page}.1 @ONLY)
  add_custom_command(OUTPUT ${VESK_PKG_GEN}/man/${page}.1.gz
    COMMAND gzip -9n -c ${VESK_PKG_GEN}/man/${page}.1 > ${VESK_PKG_GEN}/man/${page}.1.gz
    DEPENDS ${VESK_PKG_GEN}/man/${page}.1)
  list(APPEND VESK_GZ_FILES ${VESK_PKG_GEN}/man/${page}.1.gz)
  install(FILES ${VESK_PKG_GEN}/man/${page}.1.gz DESTINATION share/man/man1)
endforeach()
set(VERSION ${PROJECT_VERSION})
configure_file(${VESK_PKG_SRC}/changelog.in ${VESK_PKG_GEN}/changelog @ONLY)
add_custom_command(OUTPUT ${VESK_PKG_GEN}/changelog.gz
  COMMAND gzip -9n -c ${VESK_PKG_GEN}/changelog > ${VESK_PKG_GEN}/changelog.gz
  DEPENDS ${VESK_PKG_GEN}/changelog)
list(APPEND VESK_GZ_FILES ${VESK_PKG_GEN}/changelog.gz)
install(FILES ${VESK_PKG_GEN}/changelog.gz DESTINATION share/doc/vesk)
add_custom_target(vesk_package_files ALL DEPENDS ${VESK_GZ_FILES})

# The system settings file is the administrator's: an upgrade keeps their changes.
file(WRITE ${VESK_PKG_GEN}/conffiles "/etc/xdg/vesk/connections.ini\n")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vesk)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop client of a tobacco processing plant's database")
# The synopsis is the summary above; these are the description's further lines.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Vesk records the work of a tobacco processing plant: blend recipes, production
batches, bale intake at the scales, finished cases with their labels, the
laboratory's records and reports, master lists and the users' rights per
screen, in one Firebird database shared by the plant's workstations. The
package holds the program, its scale library, the database tool vesk-initdb,
the report renderer vesk-report, the scale simulator and the report templates.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Vesk developers <vesk@plant.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The libraries the programs link, found by dpkg-shlibdeps; the toolkit's display plugins and the
# fonts the templates name are loaded at run time.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/scalelink)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-liberation")
# The embedded engine, for a database file on the workstation itself (the demo database).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "firebird3.0-server-core")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${VESK_PKG_GEN}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
