# Compiler setup shared by every target: ccache, warnings, sanitizers.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER   "${CCACHE_PROGRAM}")
  set(CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
endif()

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "" FORCE)
endif()

# Warnings for our own code. JUCE targets add their own flags; third-party
# headers are included as system headers so they do not drown ours.
add_library(headset_warnings INTERFACE)
target_compile_options(headset_warnings INTERFACE -Wall -Wextra)

if(HEADSET_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# The plug-in build of the test command: the component plug-ins (their DSP,
# the shared dsp/ library and JUCE's VST3 client compiled into each bundle)
# under the sanitizers, the JUCE libraries and the host side as in the normal
# build, so that they come from the compiler cache. The sanitizer runtime
# replaces malloc and free for the whole process, so double frees and uses
# after free are caught wherever they happen; out-of-bounds accesses where
# the instrumented code makes them. plugins/ and dsp/ apply the flags.
set(HEADSET_PLUGIN_SANITIZER_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
set(HEADSET_PLUGIN_SANITIZER_LINK_FLAGS -fsanitize=address,undefined)

if(HEADSET_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "HEADSET_FUZZ needs clang (configure with CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
