# The cabinet as a libretro core, for RetroArch and the other libretro
# frontends: pinchwell_libretro.so and its info file, made from the
# template (platform/libretro). Included by the top-level CMakeLists.txt
# for a Linux build with PINCHWELL_LIBRETRO on.

find_package(Threads REQUIRED)
pkg_check_modules(PW_RETRO_LIBS REQUIRED IMPORTED_TARGET libpng freetype2 libmpg123)
set(PINCHWELL_LIBRETRO_FACE "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf" CACHE FILEPATH
  "The face the core draws its texts in when its folder has no ipag.ttf (Debian's fonts-ipafont-gothic)")

# A shared object: everything it links is built position-independent.
set_target_properties(pinchwell_game pinchwell_entry pinchwell_platform_common
  pinchwell_platform_core pinchwell_platform_mix PROPERTIES POSITION_INDEPENDENT_CODE ON)

set(_pw_retro platform/libretro)
add_library(pinchwell_libretro SHARED ${_pw_retro}/libretro_core.cpp ${_pw_retro}/libretro_main.cpp
  ${_pw_retro}/libretro_platform.cpp ${_pw_retro}/libretro_draw.cpp ${_pw_retro}/libretro_sound.cpp
  $<TARGET_OBJECTS:pinchwell_game>)
target_include_directories(pinchwell_libretro PRIVATE ${_pw_retro} platform/entry platform/core/mix)
target_link_libraries(pinchwell_libretro PRIVATE pinchwell_entry pinchwell_platform_core
  pinchwell_platform_mix PkgConfig::PW_RETRO_LIBS Threads::Threads ${CMAKE_DL_LIBS})
target_compile_definitions(pinchwell_libretro PRIVATE PW_VERSION="${PROJECT_VERSION}"
  PW_LIBRETRO_FACE="${PINCHWELL_LIBRETRO_FACE}")
# Only the libretro API leaves the core (libretro.map); nothing is left
# undefined for the frontend to fill.
set_target_properties(pinchwell_libretro PROPERTIES PREFIX "" OUTPUT_NAME pinchwell_libretro
  LINK_DEPENDS "${PROJECT_SOURCE_DIR}/${_pw_retro}/libretro.map")
target_link_options(pinchwell_libretro PRIVATE
  "LINKER:--version-script=${PROJECT_SOURCE_DIR}/${_pw_retro}/libretro.map" "LINKER:--no-undefined")

# The info file beside the core, as a frontend's info folder holds it.
configure_file(${_pw_retro}/pinchwell_libretro.info.in
  "${PROJECT_BINARY_DIR}/pinchwell_libretro.info" @ONLY)
