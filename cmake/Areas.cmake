# headset_area(dir option): add a top-level folder when its switch is on and it
# has a CMakeLists.txt.
function(headset_area dir option)
  if(${option} AND EXISTS "${CMAKE_SOURCE_DIR}/${dir}/CMakeLists.txt")
    add_subdirectory(${dir})
  endif()
endfunction()

# headset_add_subdirs(): add every immediate subfolder of the current folder
# that has a CMakeLists.txt, so a new component needs no edit of its parent.
# HEADSET_AREAS (a list of folder names, e.g. "driver;headset;protocol")
# restricts a build to those components, for quick work on one part.
# SKIP names folders the caller adds itself (shared helpers added first).
set(HEADSET_AREAS "" CACHE STRING "only these component folders (empty = all)")
function(headset_add_subdirs)
  cmake_parse_arguments(ARG "" "" "SKIP" ${ARGN})
  file(GLOB children CONFIGURE_DEPENDS LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    get_filename_component(name ${child} NAME)
    if(name IN_LIST ARG_SKIP)
      continue()
    endif()
    if(HEADSET_AREAS AND NOT name IN_LIST HEADSET_AREAS)
      continue()
    endif()
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
