# Writes OUTPUT: every zone name of the time-zone database that CLDR joins to
# one of Windows's zones, as {"Europe/Berlin", L"W. Europe Standard Time"},
# sorted by name. WINDOWS_ZONES is CLDR's windowsZones.xml, ZONE_ALIASES its
# bcp47/timezone.xml, whose other names for a zone (Asia/Kolkata beside
# Asia/Calcutta) are joined to the same Windows zone.
# Joins each zone named in the list LIST_VAR that has no Windows zone yet to
# windows_zone, and adds it to names. A macro: both live in the caller's scope.
macro(name_zones list_var)
  foreach(zone IN LISTS ${list_var})
    if(NOT DEFINED "zone_${zone}")
      set("zone_${zone}" "${windows_zone}")
      list(APPEND names "${zone}")
    endif()
  endforeach()
endmacro()

file(STRINGS ${WINDOWS_ZONES} map_lines REGEX "<mapZone ")
set(names "")
foreach(line IN LISTS map_lines)
  if(NOT line MATCHES "other=\"([^\"]+)\".*type=\"([^\"]+)\"")
    continue()
  endif()
  set(windows_zone "${CMAKE_MATCH_1}")
  string(REPLACE " " ";" zones "${CMAKE_MATCH_2}")
  name_zones(zones)
endforeach()

file(STRINGS ${ZONE_ALIASES} alias_lines REGEX "<type name=\"[^\"]+\".* alias=\"")
foreach(line IN LISTS alias_lines)
  if(NOT line MATCHES " alias=\"([^\"]+)\"")
    continue()
  endif()
  string(REPLACE " " ";" aliases "${CMAKE_MATCH_1}")
  set(windows_zone "")
  foreach(zone IN LISTS aliases)
    if(DEFINED "zone_${zone}")
      set(windows_zone "${zone_${zone}}")
      break()
    endif()
  endforeach()
  if(windows_zone STREQUAL "")
    continue()
  endif()
  name_zones(aliases)
endforeach()

# Names the time-zone database gave zones after this CLDR was made, and the old
# zones named after their offsets, which follow these cities' rules in this century.
foreach(pair "Europe/Kyiv=Europe/Kiev" "America/Nuuk=America/Godthab" "America/Argentina/Cordoba=America/Cordoba"
        "America/Ciudad_Juarez=America/Denver" "America/Coyhaique=America/Punta_Arenas" "CET=Europe/Brussels"
        "MET=Europe/Brussels" "EET=Europe/Athens" "WET=Europe/Lisbon")
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 zone)
  list(GET pair 1 known)
  if(NOT DEFINED "zone_${zone}" AND DEFINED "zone_${known}")
    set("zone_${zone}" "${zone_${known}}")
    list(APPEND names "${zone}")
  endif()
endforeach()

list(LENGTH names count)
if(count LESS 100)
  message(FATAL_ERROR "${WINDOWS_ZONES}: only ${count} zone names found")
endif()
list(SORT names)
set(text "// Made by cmake/WindowsZoneNames.cmake from CLDR's windowsZones.xml and bcp47/timezone.xml.\n")
foreach(zone IN LISTS names)
  string(APPEND text "{\"${zone}\", L\"${zone_${zone}}\"},\n")
endforeach()
file(WRITE ${OUTPUT}.new "${text}")
file(RENAME ${OUTPUT}.new ${OUTPUT})
