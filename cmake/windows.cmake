# The Windows program, cross-built with MinGW-w64 (cmake/mingw-w64.cmake):
#   pinchwell.exe                 the game, with the C and C++ runtimes inside
#   pinchwell-wintest.exe         the platform's own checks, run under wine
#   Pinchwell-<version>-win64.zip the game to unpack and play
#   Pinchwell-<version>-win64.exe its installer (CPack's NSIS generator)
# `bash tools/dev.sh windows` configures and builds all of it.

# Only system DLLs: the runtimes are linked in, so the zip runs anywhere.
add_link_options(-static -static-libgcc -static-libstdc++)

find_package(Python3 REQUIRED COMPONENTS Interpreter)

# The face of the cabinet's texts, shipped beside the program with its
# licence (which allows that for the unchanged file, with the licence
# text attached).
find_file(PW_IPAGOTHIC ipag.ttf PATHS /usr/share/fonts/opentype/ipafont-gothic NO_DEFAULT_PATH
  NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(PW_IPA_COPYRIGHT /usr/share/doc/fonts-ipafont-gothic/copyright)
if(NOT EXISTS "${PW_IPA_COPYRIGHT}")
  message(FATAL_ERROR "fonts-ipafont-gothic's licence (${PW_IPA_COPYRIGHT}) is missing")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PW_IPA_COPYRIGHT}")
# The licence as Debian records it, out of its copyright file's layout: the
# text from "License: IPA-1" on, one space of indent gone, "." lines blank.
file(READ "${PW_IPA_COPYRIGHT}" _pw_ipa)
string(FIND "${_pw_ipa}" "License: IPA-1\n " _pw_at)
if(_pw_at LESS 0)
  message(FATAL_ERROR "no IPA licence text in ${PW_IPA_COPYRIGHT}")
endif()
string(SUBSTRING "${_pw_ipa}" ${_pw_at} -1 _pw_ipa)
string(REGEX REPLACE "^License: IPA-1\n" "" _pw_ipa "${_pw_ipa}")
string(REGEX REPLACE "\n \\.\n" "\n\n" _pw_ipa "${_pw_ipa}")
string(REGEX REPLACE "\n \\.\n" "\n\n" _pw_ipa "${_pw_ipa}")
string(REGEX REPLACE "\n " "\n" _pw_ipa "\n${_pw_ipa}")
string(REGEX REPLACE "^\n" "" _pw_ipa "${_pw_ipa}")
set(PW_IPA_LICENSE "${PROJECT_BINARY_DIR}/IPA_Font_License_Agreement_v1.0.txt")
file(WRITE "${PW_IPA_LICENSE}" "${_pw_ipa}")
configure_file("${PW_IPAGOTHIC}" "${PROJECT_BINARY_DIR}/ipag.ttf" COPYONLY)

# The icon from the desktop icons (an icon holds sizes up to 256; the larger
# ones are the web app's), and the resources around it.
set(_pw_icon_pngs "")
foreach(size 16 32 48 64 128 256)
  list(APPEND _pw_icon_pngs "${PROJECT_SOURCE_DIR}/tools/icons/out/pinchwell-${size}.png")
endforeach()
set(PW_ICO "${PROJECT_BINARY_DIR}/generated/pinchwell.ico")
add_custom_command(OUTPUT "${PW_ICO}"
  COMMAND ${Python3_EXECUTABLE} "${PROJECT_SOURCE_DIR}/tools/icons/make_ico.py" "${PW_ICO}" ${_pw_icon_pngs}
  DEPENDS "${PROJECT_SOURCE_DIR}/tools/icons/make_ico.py" ${_pw_icon_pngs}
  COMMENT "Making the Windows icon")
set(PW_MANIFEST "${PROJECT_BINARY_DIR}/generated/pinchwell.manifest")
configure_file("${PROJECT_SOURCE_DIR}/platform/win32/pinchwell.manifest.in" "${PW_MANIFEST}" @ONLY)
configure_file("${PROJECT_SOURCE_DIR}/platform/win32/pinchwell.rc.in"
  "${PROJECT_BINARY_DIR}/generated/pinchwell.rc" @ONLY)
set_source_files_properties("${PROJECT_BINARY_DIR}/generated/pinchwell.rc" PROPERTIES
  OBJECT_DEPENDS "${PW_ICO};${PW_MANIFEST}")

# The Win32 platform. An object library: the core calls the system, so
# every object must be in the program.
add_library(pinchwell_platform_win32 OBJECT
  platform/win32/win32_platform.cpp platform/win32/win32_draw.cpp platform/win32/win32_sound.cpp
  platform/win32/win32_pad.cpp)
target_include_directories(pinchwell_platform_win32 PUBLIC platform/win32)
target_compile_definitions(pinchwell_platform_win32 PUBLIC UNICODE _UNICODE _WIN32_WINNT=0x0A00)
target_link_libraries(pinchwell_platform_win32 PUBLIC pinchwell_platform_core pinchwell_platform_mix
  user32 gdi32 shell32 winmm msacm32 ole32 shlwapi mfuuid uuid windowscodecs)

add_executable(pinchwell WIN32 platform/win32/win32_main.cpp $<TARGET_OBJECTS:pinchwell_game>
  "${PROJECT_BINARY_DIR}/generated/pinchwell.rc")
target_link_libraries(pinchwell PRIVATE pinchwell_entry pinchwell_platform_win32)
target_link_options(pinchwell PRIVATE -municode)

# The platform's checks in a console program: the decoders, the file reading,
# the glyphs (tests/wine/ runs it, and the game itself, under wine).
if(PINCHWELL_TESTS)
  add_executable(pinchwell-wintest tests/wine/win32_test.cpp)
  target_link_libraries(pinchwell-wintest PRIVATE pinchwell_platform_win32)
  target_include_directories(pinchwell-wintest PRIVATE tools/sound)
  target_link_options(pinchwell-wintest PRIVATE -municode)
endif()

# The frame's work in a real window (bench/wine_speed.py runs it under wine).
if(PINCHWELL_BENCH)
  add_executable(pinchwell-winbench bench/win32_bench.cpp $<TARGET_OBJECTS:pinchwell_game>)
  target_include_directories(pinchwell-winbench PRIVATE game platform platform/recording bench)
  target_compile_options(pinchwell-winbench PRIVATE ${PINCHWELL_FP_FLAGS})
  target_link_libraries(pinchwell-winbench PRIVATE pinchwell_platform_win32 pinchwell_entry)
  target_link_options(pinchwell-winbench PRIVATE -municode)
  # what wine costs a program that only plays silence and keeps the pace
  add_executable(pinchwell-winfloor bench/win32_floor.cpp)
  target_link_libraries(pinchwell-winfloor PRIVATE pinchwell_platform_win32)
  target_link_options(pinchwell-winfloor PRIVATE -municode)
endif()

# ---- the zip and the installer --------------------------------------------

set(PW_README_TXT "${PROJECT_BINARY_DIR}/README.txt")
configure_file("${PROJECT_SOURCE_DIR}/packaging/windows/README.txt.in" "${PW_README_TXT}" @ONLY
  NEWLINE_STYLE CRLF)
install(TARGETS pinchwell RUNTIME DESTINATION .)
install(DIRECTORY "${PROJECT_SOURCE_DIR}/Data" DESTINATION .)
install(FILES "${PROJECT_BINARY_DIR}/ipag.ttf" "${PW_IPA_LICENSE}" "${PW_README_TXT}" DESTINATION .)
install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" DESTINATION . RENAME LICENSE.txt)

set(CPACK_GENERATOR ZIP NSIS)
set(CPACK_PACKAGE_NAME Pinchwell)
set(CPACK_PACKAGE_VENDOR "The Pinchwell developers")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "A claw machine")
set(CPACK_PACKAGE_FILE_NAME "Pinchwell-${PROJECT_VERSION}-win64")
set(CPACK_PACKAGE_INSTALL_DIRECTORY Pinchwell)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Pinchwell)
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGE_DIRECTORY "${PROJECT_BINARY_DIR}")
# The installer is our own script (packaging/windows/NSIS.template.in):
# per user, into the player's own programs folder, with no administrator.
list(PREPEND CMAKE_MODULE_PATH "${PROJECT_SOURCE_DIR}/packaging/windows")
set(CPACK_NSIS_INSTALL_ROOT "$LOCALAPPDATA\\\\Programs")
set(CPACK_NSIS_PACKAGE_NAME "Pinchwell ${PROJECT_VERSION}")
set(CPACK_NSIS_DISPLAY_NAME Pinchwell)
set(CPACK_PW_ICON "${PW_ICO}")
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_SOURCE_DIR}/packaging/windows/cpack_options.cmake")
include(CPack)
