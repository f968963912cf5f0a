# Cross build for 64-bit ARM Linux (Raspberry Pi OS, Debian arm64) with
# Debian's g++-aarch64-linux-gnu. Test programs run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(DUSTLOG_TARGET_TRIPLE aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${DUSTLOG_TARGET_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${DUSTLOG_TARGET_TRIPLE}-g++)

# Debian's cross libraries live here; host libraries must never be picked up.
set(DUSTLOG_TARGET_SYSROOT /usr/${DUSTLOG_TARGET_TRIPLE})

# Target libraries that have no cross package (libmosquitto with libssl, and
# libfaketime for the tests) are Debian's arm64 packages unpacked here by
# scripts/arm64-deps: root/ holds their files, with lib/ linking to the cross
# C and C++ libraries, so that root/ is the emulator's whole library root;
# packages/NAME/ holds each package as dpkg-deb -R leaves it (for dpkg-shlibdeps).
# Fixed relative to this file, as try_compile reads it again from elsewhere.
get_filename_component(DUSTLOG_TARGET_DEPS ${CMAKE_CURRENT_LIST_DIR}/../build/arm64-deps ABSOLUTE)
set(DUSTLOG_TARGET_DEPS_ROOT ${DUSTLOG_TARGET_DEPS}/root)
if(NOT EXISTS ${DUSTLOG_TARGET_DEPS_ROOT}/usr/include/mosquitto.h)
  message(FATAL_ERROR "The arm64 build needs Debian's arm64 libmosquitto (for dustpub) and libfaketime "
                      "(for the tests) unpacked in ${DUSTLOG_TARGET_DEPS}, which is missing: run "
                      "scripts/arm64-deps, then cmake --preset arm64 again (scripts/test-arm64 and "
                      "scripts/package run it themselves).")
endif()

set(CMAKE_FIND_ROOT_PATH ${DUSTLOG_TARGET_SYSROOT} ${DUSTLOG_TARGET_DEPS_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The linker follows libmosquitto to libssl and libcrypto, which are there too.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,-rpath-link,${DUSTLOG_TARGET_DEPS_ROOT}/usr/lib/${DUSTLOG_TARGET_TRIPLE}")

# -L points the emulated loader at the target's libraries: the unpacked root,
# whose lib/ holds the cross C and C++ libraries.
find_program(DUSTLOG_QEMU_AARCH64 qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${DUSTLOG_QEMU_AARCH64} -L ${DUSTLOG_TARGET_DEPS_ROOT})
