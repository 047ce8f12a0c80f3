# JUCE for the application, its tests and tools, and for the component plug-ins.
#
# Each JUCE module is a set of "unity" sources that CMake adds to every target
# that links the module, so linking juce::juce_gui_basics into ten targets
# compiles it ten times. We compile the modules once into a static library per
# flavour and re-export only their compile definitions and include folders:
#
#   headset_juce         application flavour: every module the application,
#                        its tests and tools use; VST3 and LV2 hosting on,
#                        VST2 off.
#                        Link it PUBLIC or PRIVATE like any library:
#                          target_link_libraries(my_lib PUBLIC headset_juce)
#
#   headset_juce_plugin  plug-in flavour: the modules a component plug-in
#                        needs, built position independent with hidden
#                        visibility and without plug-in hosting. Only
#                        headset_add_component_plugin() links it.
#
# The two flavours cannot be one library: a plug-in must not carry the VST3
# hosting code (its copy of the VST3 SDK classes would clash with the plug-in
# client's) and must be built as a plug-in (JUCE_STANDALONE_APPLICATION=0).
#
# Helpers defined below:
#   headset_add_gui_test(<target> ...)        run a test program under Xvfb
#   headset_add_component_plugin(<target> ...) build a VST3 into build/comps

find_package(JUCE 7.0.5 CONFIG REQUIRED)

# Settings shared by both flavours. FLAC and Ogg Vorbis are off: Debian's JUCE
# would link them against the system codecs, and nothing here reads such files.
# Curl and the web browser are off: nothing here goes online or shows HTML.
set(HEADSET_JUCE_COMMON_DEFINITIONS
  JUCE_USE_CURL=0
  JUCE_WEB_BROWSER=0
  JUCE_USE_FLAC=0
  JUCE_USE_OGGVORBIS=0
  JUCE_USE_MP3AUDIOFORMAT=0
  JUCE_USE_LAME_AUDIO_FORMAT=0
  JUCE_USE_WINDOWS_MEDIA_FORMAT=0
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_REPORT_APP_USAGE=0
  JUCE_STRICT_REFCOUNTEDPOINTER=1)

# Re-exports what a consumer needs to include the module headers compiled into
# <target>: its compile definitions (module availability, the settings above)
# and its include folders, the latter as system folders so that our -Wall
# -Wextra do not report warnings inside JUCE. Definitions matching the
# optional regular expression are kept private.
function(_headset_juce_reexport target)
  set(definitions "$<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>")
  if(ARGC GREATER 1)
    set(definitions "$<FILTER:${definitions},EXCLUDE,${ARGV1}>")
  endif()
  target_compile_definitions(${target} INTERFACE ${definitions})
  target_include_directories(${target} SYSTEM INTERFACE
    $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
endfunction()

# --- application flavour ----------------------------------------------------

# HEADSET_JUCE_LIBRARY: the application flavour already compiled by another
# build of this tree (its libheadset_juce.a), for the libFuzzer build: clang
# instruments our code and links the JUCE library the g++ build made, so
# JUCE is not compiled a second time. Both must use the same build type (the
# library and the headers agree on JUCE_DEBUG) and the same settings below.
set(HEADSET_JUCE_LIBRARY "" CACHE FILEPATH "prebuilt libheadset_juce.a to link instead of compiling JUCE")
if(HEADSET_JUCE_LIBRARY)
  if(NOT EXISTS "${HEADSET_JUCE_LIBRARY}")
    message(FATAL_ERROR "HEADSET_JUCE_LIBRARY: ${HEADSET_JUCE_LIBRARY} does not exist")
  endif()
  set(_headset_juce_target headset_juce_settings)
else()
  set(_headset_juce_target headset_juce)
endif()

add_library(${_headset_juce_target} STATIC EXCLUDE_FROM_ALL)
set(HEADSET_JUCE_APP_MODULES
  juce::juce_core
  juce::juce_events
  juce::juce_data_structures
  juce::juce_graphics
  juce::juce_gui_basics
  juce::juce_gui_extra
  juce::juce_audio_basics
  juce::juce_audio_devices
  juce::juce_audio_formats
  juce::juce_audio_processors
  juce::juce_audio_utils
  juce::juce_dsp
  juce::juce_cryptography
  juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
target_link_libraries(${_headset_juce_target} PRIVATE ${HEADSET_JUCE_APP_MODULES})
target_compile_definitions(${_headset_juce_target} PRIVATE
  ${HEADSET_JUCE_COMMON_DEFINITIONS}
  JUCE_STANDALONE_APPLICATION=1
  JUCE_PLUGINHOST_VST3=1
  JUCE_PLUGINHOST_VST=0
  JUCE_PLUGINHOST_LADSPA=0
  # LV2: what Linux users' plug-ins mostly are (JUCE brings lilv and its
  # libraries along, compiled into this library).
  JUCE_PLUGINHOST_LV2=1
  # The application shows a few modal boxes (plug-in creation errors).
  JUCE_MODAL_LOOPS_PERMITTED=1)
# JUCE_PLUGINHOST_LV2 stays private: it only declares LV2PluginFormat, which
# our code reaches through AudioPluginFormatManager by the name "LV2". Kept
# out of the consumers' flags, a change of it rebuilds only this library.
_headset_juce_reexport(${_headset_juce_target} "^JUCE_PLUGINHOST_LV2=")
if(HEADSET_JUCE_LIBRARY)
  # The settings library is never built: the consumers get its definitions
  # and include folders, the prebuilt archive, and the system libraries the
  # JUCE modules ask for (LINK_ONLY, as CMake passes a static library's
  # private dependencies on: the modules' sources are not compiled again).
  add_library(headset_juce STATIC IMPORTED GLOBAL)
  set_target_properties(headset_juce PROPERTIES IMPORTED_LOCATION "${HEADSET_JUCE_LIBRARY}")
  target_compile_definitions(headset_juce INTERFACE
    $<TARGET_PROPERTY:headset_juce_settings,INTERFACE_COMPILE_DEFINITIONS>)
  target_include_directories(headset_juce SYSTEM INTERFACE
    $<TARGET_PROPERTY:headset_juce_settings,INTERFACE_INCLUDE_DIRECTORIES>)
  foreach(module ${HEADSET_JUCE_APP_MODULES})
    target_link_libraries(headset_juce INTERFACE $<LINK_ONLY:${module}>)
  endforeach()
endif()

# --- plug-in flavour --------------------------------------------------------

add_library(headset_juce_plugin STATIC EXCLUDE_FROM_ALL)
target_link_libraries(headset_juce_plugin
  PRIVATE
    juce::juce_core
    juce::juce_events
    juce::juce_data_structures
    juce::juce_graphics
    juce::juce_gui_basics
    juce::juce_audio_basics
    juce::juce_audio_processors
    juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
target_compile_definitions(headset_juce_plugin PRIVATE
  ${HEADSET_JUCE_COMMON_DEFINITIONS}
  JUCE_STANDALONE_APPLICATION=0
  # No VST2 SDK here, and the plug-ins never stood in for VST2 ones.
  JUCE_VST3_CAN_REPLACE_VST2=0
  JUCE_PLUGINHOST_VST3=0
  JUCE_PLUGINHOST_VST=0
  JUCE_PLUGINHOST_LADSPA=0
  JUCE_PLUGINHOST_LV2=0
  JUCE_MODAL_LOOPS_PERMITTED=0)
# The same code generation settings as the plug-in wrapper targets that JUCE
# creates, since this library ends up inside their shared objects.
set_target_properties(headset_juce_plugin PROPERTIES
  POSITION_INDEPENDENT_CODE ON
  VISIBILITY_INLINES_HIDDEN ON
  C_VISIBILITY_PRESET hidden
  CXX_VISIBILITY_PRESET hidden)
# juce_add_plugin defines JUCE_STANDALONE_APPLICATION for the plug-in's own code.
_headset_juce_reexport(headset_juce_plugin "^JUCE_STANDALONE_APPLICATION=")

# --- helpers ----------------------------------------------------------------

# headset_add_gui_test(<target> [PROGRAM <path>] [LABELS <label>...])
# Registers the whole test program <target> (or the copy of it at <path>) as
# one CTest test that runs inside a private X server (xvfb-run picks a free
# display), for tests that need a message loop, windows or fonts. Use it instead of gtest_discover_tests.
# The test carries the label "gui" and any LABELS given: "realtime" for a
# program that runs the driver host in real time (tests/README.md, tiers).
#
# A bare Xvfb has no window manager, so the ICCCM atoms a window manager would
# create (WM_PROTOCOLS, ...) do not exist yet; JUCE looks them up without
# creating them and its first window then fails with BadAtom. The small
# launcher below creates them and then runs the test program; -noreset keeps
# them, since the server would otherwise reset when the launcher disconnects.
find_package(X11)
if(X11_FOUND AND NOT TARGET headset_x11_launcher)
  set(launcher_source "${CMAKE_BINARY_DIR}/generated/headset_x11_launcher.c")
  file(WRITE "${launcher_source}" [=[
/* Creates the window-manager atoms on the display, then runs argv[1..]. */
#include <X11/Xlib.h>
#include <stdio.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    static const char* const names[] = {
        "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "WM_STATE", "WM_CHANGE_STATE" };
    if (argc < 2) {
        fprintf(stderr, "usage: %s program [arguments]\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "%s: cannot open the X display\n", argv[0]);
        return 2;
    }
    for (unsigned i = 0; i < sizeof names / sizeof names[0]; ++i)
        XInternAtom(display, names[i], False);
    XCloseDisplay(display);
    execv(argv[1], argv + 1);
    perror(argv[1]);
    return 127;
}
]=])
  add_executable(headset_x11_launcher "${launcher_source}")
  target_link_libraries(headset_x11_launcher PRIVATE X11::X11)
endif()

function(headset_add_gui_test target)
  cmake_parse_arguments(ARG "" "PROGRAM" "LABELS" ${ARGN})
  set(program $<TARGET_FILE:${target}>)
  if(ARG_PROGRAM)
    set(program ${ARG_PROGRAM})
  endif()
  find_program(HEADSET_XVFB_RUN xvfb-run REQUIRED)
  add_test(NAME ${target}
    COMMAND ${HEADSET_XVFB_RUN} -a -s "-screen 0 1280x800x24 -noreset"
            $<TARGET_FILE:headset_x11_launcher> ${program})
  # xvfb-run -a picks a display by looking for a free lock file, which two
  # tests starting at the same moment can both pick; run them one at a time.
  set(labels gui ${ARG_LABELS})
  set_tests_properties(${target} PROPERTIES RESOURCE_LOCK headset_xvfb LABELS "${labels}")
  add_dependencies(${target} headset_x11_launcher)
endfunction()

# headset_add_component_plugin(<target>
#     PRODUCT_NAME <name>       bundle name: comps/<name>.vst3 ("EQ2", ...)
#     PLUGIN_CODE <4 chars>     unique per plug-in, first letter upper case
#     SOURCES <files...>        the JUCE wrapper: processor (and editor)
#     [DSP_LIB <libs...>]       the plug-in's JUCE-free DSP libraries
#     [CATEGORIES <names...>]   VST3 categories after "Fx" (default: none)
#     [VERSION <x.y.z>])        default 1.0.0
#
# Builds <target>_VST3, a VST3 bundle made with JUCE's plug-in client, and
# copies it to ${CMAKE_BINARY_DIR}/comps/<name>.vst3, the "comps" folder
# beside the application's executable. The SOURCES must define
# createPluginFilter() and include JUCE by module header, e.g.
# <juce_audio_processors/juce_audio_processors.h> (no JuceHeader.h is made).
# They are compiled with headset_warnings. DSP_LIB libraries end up in a
# shared object, so they must be position independent (the top level turns
# that on for every target). The VST3 class id comes from PLUGIN_CODE and the
# manufacturer code Hsbv; hosts find the class through the bundle.
#
# What is compiled where: the JUCE modules come precompiled from
# headset_juce_plugin (once for all plug-ins); per plug-in only the VST3 client
# (JUCE's wrapper and the VST3 SDK glue) and the sources given here are
# compiled. Measured on the two-core build machine: headset_juce_plugin takes
# about 5 CPU minutes once, each plug-in about 40 CPU seconds more (without
# the shared library, each would take the 5 minutes again). Nothing is
# written outside the build folder.
#
# Example:
#   add_library(eq2_dsp STATIC dsp/GraphicEq.cpp)
#   headset_add_component_plugin(eq2_plugin PRODUCT_NAME "EQ2" PLUGIN_CODE Eq2c
#     SOURCES Eq2Processor.cpp DSP_LIB eq2_dsp)
#   # test programs can depend on the copied bundle: add_dependencies(t eq2_plugin_VST3)
function(headset_add_component_plugin target)
  cmake_parse_arguments(ARG "" "PRODUCT_NAME;PLUGIN_CODE;VERSION" "SOURCES;DSP_LIB;CATEGORIES" ${ARGN})
  if(NOT ARG_PRODUCT_NAME OR NOT ARG_PLUGIN_CODE OR NOT ARG_SOURCES)
    message(FATAL_ERROR "headset_add_component_plugin(${target}): PRODUCT_NAME, PLUGIN_CODE and SOURCES are required")
  endif()
  if(NOT ARG_VERSION)
    set(ARG_VERSION 1.0.0)
  endif()

  juce_add_plugin(${target}
    PRODUCT_NAME "${ARG_PRODUCT_NAME}"
    PLUGIN_NAME "${ARG_PRODUCT_NAME}"
    VERSION ${ARG_VERSION}
    COMPANY_NAME "BV"
    PLUGIN_MANUFACTURER_CODE Hsbv
    PLUGIN_CODE ${ARG_PLUGIN_CODE}
    BUNDLE_ID "org.headset.${target}"
    FORMATS VST3
    VST3_CATEGORIES ${ARG_CATEGORIES}
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    COPY_PLUGIN_AFTER_BUILD FALSE)

  target_sources(${target} PRIVATE ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE headset_juce_plugin headset_processor_basics headset_posix headset_warnings
                        ${ARG_DSP_LIB})
  # The base every component plug-in processor shares.
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/plugins/common)

  # JUCE leaves the bundle in <target>_artefacts/<config>/VST3; the application
  # looks in comps/ beside its executable. Copy it whole, replacing an old one.
  get_target_property(bundle ${target}_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
  set(dest "${CMAKE_BINARY_DIR}/comps/${ARG_PRODUCT_NAME}.vst3")
  add_custom_command(TARGET ${target}_VST3 POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E rm -rf "${dest}"
    COMMAND ${CMAKE_COMMAND} -E copy_directory "${bundle}" "${dest}"
    VERBATIM)
  set_target_properties(${target}_VST3 PROPERTIES HEADSET_COMPONENT_BUNDLE "${dest}")
endfunction()
