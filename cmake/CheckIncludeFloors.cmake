# cmake -DSOURCE_DIR=<src> -DREADME=<README.md> [-DSTILL_TO_MOVE=<file>=<header>,...] -P CheckIncludeFloors.cmake
#
# Every folder of the source tree stands on a floor, as the table of the
# README's "Layout of `src/`" gives it (one row per folder: | floor | `folder/` | ...).
# A file may include files of its own folder and of folders on lower floors
# only: an include of a folder on its own floor or above is named, and the
# check fails. So does a file, or an include, of a folder the table does not
# list. STILL_TO_MOVE names includes that are known and not yet moved.

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR OR NOT README)
  message(FATAL_ERROR "SOURCE_DIR and README must be given")
endif()
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)
string(REPLACE "," ";" STILL_TO_MOVE "${STILL_TO_MOVE}")

# --- the floors --------------------------------------------------------------
file(STRINGS "${README}" rows REGEX "^\\| *[0-9]+ *\\| *`[a-z0-9_/]+/`")
set(folders "")
foreach(row IN LISTS rows)
  string(REGEX MATCH "^\\| *([0-9]+) *\\| *`([a-z0-9_/]+)/`" _ "${row}")
  set(floor "${CMAKE_MATCH_1}")
  set(folder "${CMAKE_MATCH_2}")
  list(APPEND folders "${folder}")
  set(floor_of_${folder} "${floor}")
endforeach()
list(LENGTH folders count)
if(count EQUAL 0)
  message(FATAL_ERROR "${README} lists no floors (rows such as | 1 | `platform/` | ...)")
endif()
# The longest folder first, so tools/wendock is found before any tools/.
list(SORT folders COMPARE STRING ORDER DESCENDING)

# The listed folder a path (relative to the source tree) lies in; "" for none.
function(folder_of path out)
  foreach(f IN LISTS folders)
    string(LENGTH "${f}/" n)
    string(SUBSTRING "${path}" 0 ${n} head)
    if(head STREQUAL "${f}/")
      set(${out} "${f}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

# --- the includes --------------------------------------------------------------
file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
list(SORT sources)
if(NOT sources)
  message(FATAL_ERROR "${SOURCE_DIR} holds no source files")
endif()
set(faults "")
foreach(file IN LISTS sources)
  folder_of("${file}" own)
  if(own STREQUAL "")
    list(APPEND faults "${file}: lies in a folder the layout table does not list")
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
  foreach(line IN LISTS includes)
    string(REGEX MATCH "\"([^\"]+)\"" _ "${line}")
    set(header "${CMAKE_MATCH_1}")
    if(NOT header MATCHES "/")
      continue()  # a file of its own folder
    endif()
    if("${file}=${header}" IN_LIST STILL_TO_MOVE)
      continue()
    endif()
    folder_of("${header}" theirs)
    if(theirs STREQUAL "")
      list(APPEND faults "${file}: includes \"${header}\", of a folder the layout table does not list")
    elseif(NOT theirs STREQUAL own AND NOT ${floor_of_${theirs}} LESS ${floor_of_${own}})
      list(APPEND faults "${file}: includes \"${header}\": ${theirs}/ stands on floor ${floor_of_${theirs}}, not below ${own}/ on floor ${floor_of_${own}}")
    endif()
  endforeach()
endforeach()

list(LENGTH sources files)
list(LENGTH faults n)
if(n GREATER 0)
  foreach(fault IN LISTS faults)
    message("${fault}")
  endforeach()
  message(FATAL_ERROR "${n} include(s) against the floors of ${README}")
endif()
message(STATUS "${files} files, every include points down the ${count} folders' floors")
