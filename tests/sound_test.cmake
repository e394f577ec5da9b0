# The sound checks decode the committed MP3s with libmpg123 (the decoder
# SDL_mixer plays them through) and read the tune's length from the
# generator's header.
# (the SDL platform has looked it up already)
if(NOT TARGET PkgConfig::MPG123)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(MPG123 REQUIRED IMPORTED_TARGET libmpg123)
endif()
add_library(pw_sound_test_deps INTERFACE)
target_link_libraries(pw_sound_test_deps INTERFACE PkgConfig::MPG123)
target_include_directories(pw_sound_test_deps INTERFACE ${PROJECT_SOURCE_DIR}/tools/sound)
