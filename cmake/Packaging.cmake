# Debian packages (CPack DEB): one package `dustlog` per architecture holding
# everything `cmake --install` installs, plus the files below.
#   cpack --config build/release/CPackConfig.cmake   ->  dustlog_<version>_amd64.deb
#   cpack --config build/arm64/CPackConfig.cmake     ->  dustlog_<version>_arm64.deb
# scripts/package builds and checks both.
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
  return()
endif()

include(GNUInstallDirs)
set(DUSTLOG_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)

# The unit must name the installed dustlog, whose prefix is known only at
# install time: /usr for the packages, /usr/local for a plain `cmake --install`.
file(READ ${PROJECT_SOURCE_DIR}/contrib/dustlog@.service unit_text)
string(REPLACE "/usr/local/bin/dustlog" "@DUSTLOG_INSTALLED_BIN@" unit_text "${unit_text}")
file(WRITE ${PROJECT_BINARY_DIR}/dustlog@.service.in "${unit_text}")
install(CODE "
  set(DUSTLOG_INSTALLED_BIN \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/dustlog\")
  set(unit \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/systemd/system/dustlog@.service\")
  message(STATUS \"Installing: \${unit}\")
  configure_file(\"${PROJECT_BINARY_DIR}/dustlog@.service.in\" \"\${unit}\" @ONLY)
")
# dustpub's unit names the installed dustpub and its settings: /etc/dustpub
# for the packages (prefix /usr, as GNUInstallDirs has it), else under the
# prefix. `cmake --install` keeps settings already there; in the package they
# are a conffile, which dpkg keeps.
file(READ ${PROJECT_SOURCE_DIR}/contrib/dustpub@.service unit_text)
string(REPLACE "/usr/local/bin/dustpub" "@DUSTPUB_INSTALLED_BIN@" unit_text "${unit_text}")
string(REPLACE "/usr/local/etc/dustpub" "@DUSTPUB_CONFIG_DIR@" unit_text "${unit_text}")
file(WRITE ${PROJECT_BINARY_DIR}/dustpub@.service.in "${unit_text}")
install(CODE "
  set(DUSTPUB_INSTALLED_BIN \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/dustpub\")
  if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
    set(DUSTPUB_CONFIG_DIR /etc/dustpub)
  else()
    set(DUSTPUB_CONFIG_DIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_SYSCONFDIR}/dustpub\")
  endif()
  set(unit \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/systemd/system/dustpub@.service\")
  message(STATUS \"Installing: \${unit}\")
  configure_file(\"${PROJECT_BINARY_DIR}/dustpub@.service.in\" \"\${unit}\" @ONLY)
  if(EXISTS \"\$ENV{DESTDIR}\${DUSTPUB_CONFIG_DIR}/dustpub.conf\")
    message(STATUS \"Kept: \$ENV{DESTDIR}\${DUSTPUB_CONFIG_DIR}/dustpub.conf\")
  else()
    file(INSTALL \"${PROJECT_SOURCE_DIR}/contrib/dustpub.conf\" DESTINATION \"\${DUSTPUB_CONFIG_DIR}\"
         PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
")
# dustlog@'s log directory, made before the service's first start (see the file).
install(FILES contrib/dustlog.tmpfiles DESTINATION lib/tmpfiles.d RENAME dustlog.conf)
install(FILES README.md contrib/99-dustlog.rules ${DUSTLOG_PACKAGING_DIR}/copyright
              ${DUSTLOG_PACKAGING_DIR}/changelog
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The guides README.md links to, in docs/ beside it as in the source tree.
file(GLOB doc_pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md)
install(FILES ${doc_pages} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)

# The version lives in project(); the changelog's newest entry and the
# version a manual page's title line names must agree with it.
file(STRINGS ${DUSTLOG_PACKAGING_DIR}/changelog changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^dustlog \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog starts with '${changelog_head}', "
                      "not an entry for version ${PROJECT_VERSION}")
endif()
file(GLOB manual_pages ${PROJECT_SOURCE_DIR}/docs/*.1)
foreach(page IN LISTS manual_pages)
  file(STRINGS ${page} title REGEX "^\\.TH ")
  if(title MATCHES "\"[a-z]+ ([0-9][0-9.]*)\"" AND NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "${page} names version ${CMAKE_MATCH_1}, the project is ${PROJECT_VERSION}")
  endif()
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dustlog)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGE_CONTACT "dustlog developers <dustlog@example.org>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}"
    CACHE STRING "Maintainer field of the Debian packages")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "particulate-matter sensor logger for a serial port")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "dustlog reads a particulate-matter sensor that streams 32-byte frames at
9600 baud on a serial port, checks each frame, and prints a table row with
the five-minute averages of its twelve measurement fields.
.
The package holds dustlog, dustplot (charts, CSV and daily figures from
dustlog's logs), dustpub (publishes each row over MQTT, with Home Assistant
discovery, and as Prometheus metrics), a simulated sensor on a
pseudo-terminal (dustsim), their manual pages, systemd template units
(dustlog@PORT.service, dustpub@PORT.service) and an example udev rule for
USB serial adapters.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS gnuplot-nox)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
file(WRITE ${PROJECT_BINARY_DIR}/conffiles "/etc/dustpub/dustpub.conf\n")
# The maintainer scripts make the log directory, and stop and disable the
# units' instances on removal.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/conffiles ${DUSTLOG_PACKAGING_DIR}/postinst
    ${DUSTLOG_PACKAGING_DIR}/prerm ${DUSTLOG_PACKAGING_DIR}/postrm)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# Manual pages and the changelog are compressed in the package only.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/DebCompress.cmake)

if(CMAKE_CROSSCOMPILING)
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
  else()
    message(FATAL_ERROR "no Debian architecture known for ${CMAKE_SYSTEM_PROCESSOR}")
  endif()
  # The target's libraries come from Debian's cross packages; the wrapper
  # turns their names into the target's own (see the script).
  # Those that have no cross package (libmosquitto) are Debian's own packages
  # for the target, unpacked by scripts/arm64-deps (see the toolchain file):
  # dpkg-shlibdeps takes their dependencies from each one's symbols file (-S).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS /usr/${CMAKE_LIBRARY_ARCHITECTURE}/lib
      /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE})
  set(shlibdeps_command ${CMAKE_CURRENT_LIST_DIR}/cross-shlibdeps ${CPACK_DEBIAN_PACKAGE_ARCHITECTURE})
  file(GLOB target_packages ${DUSTLOG_TARGET_DEPS}/packages/*/DEBIAN/symbols)
  foreach(symbols IN LISTS target_packages)
    cmake_path(GET symbols PARENT_PATH package)
    cmake_path(GET package PARENT_PATH package)
    list(APPEND shlibdeps_command -S${package})
  endforeach()
  set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackCrossShlibdeps.cmake)
  file(WRITE ${CPACK_PROJECT_CONFIG_FILE} "set(SHLIBDEPS_EXECUTABLE ${shlibdeps_command})\n")
endif()

include(CPack)
