# dustlog_windows_program(TARGET DESCRIPTION): what Explorer, the Properties
# dialog and Task Manager show of a Windows program: the icon, a version
# resource (the product and file version from project(), DESCRIPTION as the
# file's description, the copyright line of LICENSE) and an application
# manifest (windows-program.manifest). Does nothing on other hosts.
#
# The MinGW-w64 build compiles the resource script with windres. An MSVC
# build takes the same script with rc.exe; its linker's own manifest is
# turned off, or the two would clash (untested, as the MSVC build is).
if(WIN32)
  enable_language(RC)
endif()

set(DUSTLOG_WINDOWS_ICON ${PROJECT_SOURCE_DIR}/packaging/windows/dustlog.ico)
set(DUSTLOG_WINDOWS_MANIFEST ${CMAKE_CURRENT_LIST_DIR}/windows-program.manifest)
set(DUSTLOG_WINDOWS_RC_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/windows-program.rc.in)

function(dustlog_windows_program target description)
  if(NOT WIN32)
    return()
  endif()
  # The resource's copyright is the licence's, word for word.
  set(license ${PROJECT_SOURCE_DIR}/LICENSE)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${license})
  file(STRINGS ${license} copyright REGEX "^Copyright " LIMIT_COUNT 1)
  if(NOT copyright)
    message(FATAL_ERROR "LICENSE has no line beginning with \"Copyright \"")
  endif()
  # A resource script string doubles its quotes.
  string(REPLACE "\"" "\"\"" copyright "${copyright}")
  string(REPLACE "\"" "\"\"" description "${description}")
  # The four numbers Windows compares versions by; project(VERSION 1.0) is 1.0.0.0.
  set(version_numbers)
  foreach(part MAJOR MINOR PATCH TWEAK)
    set(number ${PROJECT_VERSION_${part}})
    if("${number}" STREQUAL "")
      set(number 0)
    endif()
    list(APPEND version_numbers ${number})
  endforeach()
  string(REPLACE ";" "," version_numbers "${version_numbers}")

  set(icon ${DUSTLOG_WINDOWS_ICON})
  set(manifest ${DUSTLOG_WINDOWS_MANIFEST})
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}-resources.rc)
  configure_file(${DUSTLOG_WINDOWS_RC_TEMPLATE} ${rc}.in @ONLY)
  # The file name comes from the target, after its OUTPUT_NAME and suffix.
  file(GENERATE OUTPUT ${rc} INPUT ${rc}.in)
  target_sources(${target} PRIVATE ${rc})
  # windres reads the icon and the manifest, which no dependency scanner sees.
  set_source_files_properties(${rc} TARGET_DIRECTORY ${target} PROPERTIES OBJECT_DEPENDS "${icon};${manifest}")
  if(MSVC)
    target_link_options(${target} PRIVATE /MANIFEST:NO)
  endif()
endfunction()
