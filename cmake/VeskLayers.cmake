# The layers of the program, in order: a layer uses only the layers before it, never one of its own
# rank or after it. Screen libraries share a rank, so no screen library uses another one; the catalog
# (every screen library's declarations gathered into the program's screen list) sits above them.
#
# vesk_layer(TARGET RANK USES targets...) declares a layer's library:
# - its include root is a directory of the build tree holding only that layer's folder, so an
#   `#include "widgets/datagrid.h"` resolves only in targets that link vesk_widgets;
# - with BARE_NAMES its own folder is on its users' include path too (the shell's and screens'
#   headers are included by their bare names); the framework layers' headers are always named with
#   their folder ("dataset/dataset.h"), so none of their names can hide a system header;
# - every target it uses must be of an earlier rank, or configuring fails.
# vesk_check_layers() runs last and checks every layer's actual link libraries the same way, so a
# link added by hand against the order fails as well.

set(VESK_RANKS dbaccess dataset savecore rules widgets reports exporting shell screens catalog program)
set_property(GLOBAL PROPERTY VESK_LAYER_TARGETS "")

function(vesk_rank_index rank out)
  list(FIND VESK_RANKS ${rank} i)
  if(i LESS 0)
    message(FATAL_ERROR "unknown layer rank '${rank}'")
  endif()
  set(${out} ${i} PARENT_SCOPE)
endfunction()

function(vesk_layer target rank)
  cmake_parse_arguments(L "BARE_NAMES" "" "USES" ${ARGN})
  vesk_rank_index(${rank} mine)
  set_property(TARGET ${target} PROPERTY VESK_RANK ${mine})
  set_property(GLOBAL APPEND PROPERTY VESK_LAYER_TARGETS ${target})
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set(root ${CMAKE_BINARY_DIR}/layer-roots/${target})
  file(MAKE_DIRECTORY ${root})
  if(NOT EXISTS ${root}/${folder})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${folder} SYMBOLIC)
  endif()
  set(dirs ${root})
  if(L_BARE_NAMES)
    list(APPEND dirs ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${dirs})
    target_link_libraries(${target} INTERFACE ${L_USES})
  else()
    target_include_directories(${target} PUBLIC ${dirs})
    target_link_libraries(${target} PUBLIC ${L_USES})
  endif()
endfunction()

# Checks one target's links against its rank (targets without a rank are outside the layers).
function(vesk_check_target target)
  get_target_property(mine ${target} VESK_RANK)
  foreach(prop LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
    get_target_property(links ${target} ${prop})
    if(NOT links)
      continue()
    endif()
    foreach(dep ${links})
      if(NOT TARGET ${dep})
        continue()
      endif()
      get_target_property(theirs ${dep} VESK_RANK)
      if(theirs STREQUAL "theirs-NOTFOUND" OR theirs STREQUAL "")
        continue()
      endif()
      if(NOT theirs LESS mine)
        list(GET VESK_RANKS ${mine} a)
        list(GET VESK_RANKS ${theirs} b)
        message(FATAL_ERROR "layer order: ${target} (${a}) may not use ${dep} (${b})")
      endif()
    endforeach()
  endforeach()
endfunction()

function(vesk_check_layers)
  get_property(targets GLOBAL PROPERTY VESK_LAYER_TARGETS)
  foreach(t ${targets})
    vesk_check_target(${t})
  endforeach()
endfunction()

# A target that takes part in the order check without an include root of its own (the scale library,
# the tools, the program).
function(vesk_rank target rank)
  vesk_rank_index(${rank} mine)
  set_property(TARGET ${target} PROPERTY VESK_RANK ${mine})
  set_property(GLOBAL APPEND PROPERTY VESK_LAYER_TARGETS ${target})
endfunction()
