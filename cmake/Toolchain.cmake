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

# Sanitizers. They instrument our own code only: headset_enable_sanitizers()
# is called after the JUCE libraries are defined (cmake/Juce.cmake), so those
# are compiled exactly as in the release build of the same build type and come
# from ccache instead of being compiled again. Calls into JUCE are then not
# checked inside JUCE, but everything our code does around them is.
#   HEADSET_SANITIZE  address + undefined behaviour (memory errors, leaks, UB)
#   HEADSET_TSAN      thread (data races, lock order); excludes the other two
#   HEADSET_FUZZ      libFuzzer with address + undefined (clang only)
if(HEADSET_SANITIZE AND HEADSET_TSAN)
  message(FATAL_ERROR "HEADSET_SANITIZE and HEADSET_TSAN cannot be combined (one runtime per program)")
endif()
if(HEADSET_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "HEADSET_FUZZ needs clang (configure with CXX=clang++)")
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

macro(headset_enable_sanitizers)
  if(HEADSET_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
  endif()
  if(HEADSET_TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
    # Tests read this to annotate or skip what only makes sense uninstrumented.
    add_compile_definitions(HEADSET_TSAN=1)
  endif()
  if(HEADSET_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
  endif()
endmacro()
