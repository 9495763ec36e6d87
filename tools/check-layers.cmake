# SPDX-License-Identifier: MIT
# The layers' arrows, checked on every build: a source file may include
# only headers of its own layer and of the layers it builds on
#   app -> graphics, input, textscreen -> platform <- frontends
# (and the standard library's and the packages' headers). The entries that
# own the run (main.cpp, the web host's web_main.cpp, the page's timelapse
# maker timelapse_main.cpp) may include any.
#   cmake -DSOURCE_DIR=... -P tools/check-layers.cmake
cmake_minimum_required(VERSION 3.20)
set(allowed_platform platform)
set(allowed_graphics graphics platform)
set(allowed_input input graphics platform)
set(allowed_textscreen textscreen platform)
set(allowed_app app graphics input textscreen platform)
set(allowed_frontends frontends platform)

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}/src ${SOURCE_DIR}/src/*.cpp ${SOURCE_DIR}/src/*.h)
set(faults "")
foreach(source ${sources})
  if(source STREQUAL "main.cpp" OR source MATCHES "(web|timelapse)_main\\.cpp$")
    continue()
  endif()
  string(REGEX MATCH "^[^/]+" layer ${source})
  if(NOT DEFINED allowed_${layer})
    list(APPEND faults "src/${source}: a folder of no layer")
    continue()
  endif()
  get_filename_component(folder ${SOURCE_DIR}/src/${source} DIRECTORY)
  file(STRINGS ${SOURCE_DIR}/src/${source} lines REGEX "^#include \"")
  foreach(line ${lines})
    string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${line}")
    # Where the header is: beside the file, or from src/.
    get_filename_component(beside ${folder}/${header} ABSOLUTE)
    if(EXISTS ${beside})
      set(found ${beside})
    elseif(EXISTS ${SOURCE_DIR}/src/${header})
      get_filename_component(found ${SOURCE_DIR}/src/${header} ABSOLUTE)
    else()
      continue()  # a generated or a package's header
    endif()
    file(RELATIVE_PATH inside ${SOURCE_DIR}/src ${found})
    string(REGEX MATCH "^[^/]+" target ${inside})
    if(NOT target IN_LIST allowed_${layer})
      list(APPEND faults "src/${source}: includes ${inside}, but ${layer} does not build on ${target}")
    endif()
  endforeach()
endforeach()
if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "An include against the layers' arrows:\n  ${text}")
endif()
