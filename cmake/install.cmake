# Installing Pinchwell like desktop software, laid out the way Debian ships
# games:
#   <prefix>/games/pinchwell                       the launcher
#   <prefix>/lib/games/pinchwell/pinchwell         the game itself
#   <prefix>/share/games/pinchwell/Data/           its pictures and sounds
#   <prefix>/share/applications/org.example.pinchwell.desktop
#                                                  the menu entry
#   <prefix>/share/metainfo/org.example.pinchwell.metainfo.xml
#                                                  its listing in software centres
#   <prefix>/share/man/man6/pinchwell.6.gz         its manual page
#   <prefix>/share/icons/hicolor/NxN/apps/pinchwell.png
#   <prefix>/lib/<arch>/libretro/pinchwell_libretro.so   the libretro core
#   <prefix>/share/libretro/info/pinchwell_libretro.info and its info
# and the Debian package of all that, built by CPack (cpack -G DEB, or the
# `package` target).
#
# The game reads ./Data relative to its working directory; the launcher and
# the menu entry start it in <prefix>/share/games/pinchwell. Their paths are
# written at install time, so `cmake --install --prefix ANY` works as well as
# the package's /usr.

if(NOT TARGET pinchwell)
  message(STATUS "pinchwell: no game target yet, so no install rules")
  return()
endif()

include(GNUInstallDirs)

set(PINCHWELL_INSTALL_GAMESDIR "games" CACHE STRING
  "Where the pinchwell launcher goes (relative to the install prefix)")
set(PINCHWELL_INSTALL_LIBDIR "lib/games/pinchwell" CACHE STRING
  "Where the game binary goes (relative to the install prefix)")
set(PINCHWELL_INSTALL_DATADIR "${CMAKE_INSTALL_DATAROOTDIR}/games/pinchwell" CACHE STRING
  "The game's working directory, which holds Data/ (relative to the install prefix)")

foreach(dir PINCHWELL_INSTALL_GAMESDIR PINCHWELL_INSTALL_LIBDIR PINCHWELL_INSTALL_DATADIR)
  if(IS_ABSOLUTE "${${dir}}")
    message(FATAL_ERROR "${dir} must be relative to the install prefix, not ${${dir}}")
  endif()
endforeach()

# Whatever the umask, the installed folders are readable by every player.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The game's id for desktops and software centres (reverse DNS of the
# project's domain, as in the maintainer address): the menu entry and the
# metainfo are named by it.
set(_pw_app_id org.example.pinchwell)
set(_pw_packaging "${PROJECT_SOURCE_DIR}/packaging")
set(_pw_generated "${CMAKE_CURRENT_BINARY_DIR}/pinchwell-install")

# The game binary, out of the PATH: only the launcher starts it.
install(TARGETS pinchwell RUNTIME DESTINATION "${PINCHWELL_INSTALL_LIBDIR}")

# The whole Data/ folder as it is, odd file names and all.
install(DIRECTORY "${PROJECT_SOURCE_DIR}/Data" DESTINATION "${PINCHWELL_INSTALL_DATADIR}")

# The launcher and the menu entry, filled in with the prefix this install
# uses (not the one configured): CMAKE_INSTALL_PREFIX is read when
# cmake_install.cmake runs. DESTDIR, as CPack uses, is left out of them.
set(_pw_code [=[
  set(_pw_prefix "${CMAKE_INSTALL_PREFIX}")
  string(REGEX REPLACE "/+$" "" _pw_prefix "${_pw_prefix}")
  if(_pw_prefix MATCHES "[\"'`$\\\n]")
    message(FATAL_ERROR "pinchwell: the launcher cannot be written for a prefix with quotes, $ or backslashes: ${_pw_prefix}")
  endif()
  set(PW_DATA_DIR "${_pw_prefix}/@DATADIR@")
  set(PW_GAME_BINARY "${_pw_prefix}/@LIBDIR@/pinchwell")
  set(_pw_launcher "${_pw_prefix}/@GAMESDIR@/pinchwell")
  # The menu finds the launcher by name where it is on every user's PATH;
  # anywhere else it names it in full.
  if(_pw_launcher MATCHES "^/usr(/local)?/(games|bin)/pinchwell$")
    set(PW_DESKTOP_EXEC "pinchwell")
  elseif(_pw_launcher MATCHES " ")
    set(PW_DESKTOP_EXEC "\"${_pw_launcher}\"")
  else()
    set(PW_DESKTOP_EXEC "${_pw_launcher}")
  endif()
  configure_file("@PACKAGING@/pinchwell.in" "@GENERATED@/pinchwell" @ONLY)
  configure_file("@PACKAGING@/@APPID@.desktop.in" "@GENERATED@/@APPID@.desktop" @ONLY)
  configure_file("@PACKAGING@/pinchwell.6" "@GENERATED@/pinchwell.6" @ONLY)
  # as Debian ships manual pages: gzip without name or time, the same bytes
  # on every build
  execute_process(COMMAND gzip -9nc "@GENERATED@/pinchwell.6"
    OUTPUT_FILE "@GENERATED@/pinchwell.6.gz" RESULT_VARIABLE _pw_gzip)
  if(NOT _pw_gzip EQUAL 0)
    message(FATAL_ERROR "pinchwell: gzip of the manual page failed: ${_pw_gzip}")
  endif()
  execute_process(COMMAND gzip -9nc "@PACKAGING@/changelog"
    OUTPUT_FILE "@GENERATED@/changelog.gz" RESULT_VARIABLE _pw_gzip)
  if(NOT _pw_gzip EQUAL 0)
    message(FATAL_ERROR "pinchwell: gzip of the changelog failed: ${_pw_gzip}")
  endif()
]=])
string(REPLACE "@DATADIR@" "${PINCHWELL_INSTALL_DATADIR}" _pw_code "${_pw_code}")
string(REPLACE "@LIBDIR@" "${PINCHWELL_INSTALL_LIBDIR}" _pw_code "${_pw_code}")
string(REPLACE "@GAMESDIR@" "${PINCHWELL_INSTALL_GAMESDIR}" _pw_code "${_pw_code}")
string(REPLACE "@PACKAGING@" "${_pw_packaging}" _pw_code "${_pw_code}")
string(REPLACE "@GENERATED@" "${_pw_generated}" _pw_code "${_pw_code}")
string(REPLACE "@APPID@" "${_pw_app_id}" _pw_code "${_pw_code}")
install(CODE "${_pw_code}")
install(PROGRAMS "${_pw_generated}/pinchwell" DESTINATION "${PINCHWELL_INSTALL_GAMESDIR}")
install(FILES "${_pw_generated}/${_pw_app_id}.desktop"
  DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/applications")
install(FILES "${_pw_packaging}/${_pw_app_id}.metainfo.xml"
  DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/metainfo")
install(FILES "${_pw_generated}/pinchwell.6.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man6")
# The licence: MIT for the code, CC BY 4.0 for the pictures and sounds.
install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" DESTINATION "${CMAKE_INSTALL_DOCDIR}" RENAME copyright)
install(FILES "${_pw_generated}/changelog.gz" DESTINATION "${CMAKE_INSTALL_DOCDIR}")

# The libretro core and its info file, where Debian's RetroArch looks for
# them (/etc/retroarch.cfg: libretro_directory, libretro_info_path). The
# core finds this Data/ from its own place when the frontend's system
# folder has no pinchwell/Data of its own.
if(TARGET pinchwell_libretro)
  if(CMAKE_LIBRARY_ARCHITECTURE)
    set(_pw_retro_libdir "lib/${CMAKE_LIBRARY_ARCHITECTURE}/libretro")
  else()
    set(_pw_retro_libdir "lib/libretro")
  endif()
  set(PINCHWELL_INSTALL_LIBRETRODIR "${_pw_retro_libdir}" CACHE STRING
    "Where the libretro core goes (relative to the install prefix)")
  set(PINCHWELL_INSTALL_LIBRETROINFODIR "${CMAKE_INSTALL_DATAROOTDIR}/libretro/info" CACHE STRING
    "Where the libretro core's info file goes (relative to the install prefix)")
  file(RELATIVE_PATH _pw_retro_data "/${PINCHWELL_INSTALL_LIBRETRODIR}"
    "/${PINCHWELL_INSTALL_DATADIR}")
  target_compile_definitions(pinchwell_libretro PRIVATE PW_LIBRETRO_DATA="${_pw_retro_data}")
  install(TARGETS pinchwell_libretro LIBRARY DESTINATION "${PINCHWELL_INSTALL_LIBRETRODIR}"
    PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  install(FILES "${PROJECT_BINARY_DIR}/pinchwell_libretro.info"
    DESTINATION "${PINCHWELL_INSTALL_LIBRETROINFODIR}")
endif()

# The icons made by tools/icons from the game's art (committed, so building
# the package needs no cairo).
foreach(size 16 32 48 64 128 256)
  install(FILES "${PROJECT_SOURCE_DIR}/tools/icons/out/pinchwell-${size}.png"
    DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}x${size}/apps"
    RENAME pinchwell.png)
endforeach()

# ---------------------------------------------------------------- package
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pinchwell)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Pinchwell")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "claw machine arcade game")
set(CPACK_PACKAGE_DESCRIPTION
  "Pinchwell is a single-player crane game: drop coins, steer the claw over the\n"
  "cabinet's prize balls, pinch one and carry it to the chute before it slips.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGE_CONTACT "Pinchwell developers <pinchwell@example.org>" CACHE STRING
  "The Maintainer of the Debian package")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The launcher and menu entry must name /usr, not CPack's staging folder:
# stage through DESTDIR with the real prefix.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")

# pinchwell_VERSION_ARCH.deb
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The libraries as dpkg-shlibdeps finds them in the binary (SDL2 and its
# image, mixer and ttf parts, the MP3 decoder, fontconfig, Xlib, the C and
# C++ runtimes), and the font the texts are drawn in, which no library check
# can see.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic")
# SDL draws no title bar of its own on Wayland: libdecor's plugin does. The
# library itself recommends it too, but a libdecor installed earlier without
# its recommends gets it only when the game asks.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libdecor-0-plugin-1-cairo | libdecor-0-plugin-1")
# The libretro core in the package plays in RetroArch.
if(TARGET pinchwell_libretro)
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "retroarch")
endif()
find_program(PINCHWELL_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(PINCHWELL_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  message(STATUS "pinchwell: no dpkg-shlibdeps (dpkg-dev), the package's Depends are written out")
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libc6, libstdc++6, libgcc-s1, libsdl2-2.0-0, libsdl2-image-2.0-0, libsdl2-mixer-2.0-0, libsdl2-ttf-2.0-0, libmpg123-0, libfontconfig1, libx11-6, fonts-ipafont-gothic")
endif()

include(CPack)
