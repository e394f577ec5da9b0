# The cabinet for browsers, built by Emscripten (emcmake cmake): the game and
# the platform core as WebAssembly on the web platform (platform/web), and
# the static site that carries them:
#   <build>/site/index.html, page.js, pinchwell.css, pinchwell.js, pinchwell.wasm,
#   manifest.webmanifest, sw.js, icon.png, icons/, Data/
# Included by the top-level CMakeLists.txt instead of the desktop targets.

set(PW_WEB_SITE "${PROJECT_BINARY_DIR}/site")
set(PW_WEB_GEN "${PROJECT_BINARY_DIR}/generated")
set(PW_WEB_FONT "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf" CACHE FILEPATH
    "IPAGothic (Debian's fonts-ipafont-gothic), cut down to the game's characters")
set(PW_WEB_PYTHON "/usr/bin/python3" CACHE FILEPATH "A Python with Debian's fontTools")
set(PW_WEB_STB "/usr/include/stb" CACHE PATH "Debian's libstb-dev headers")
foreach(f "${PW_WEB_FONT}" "${PW_WEB_STB}/stb_image.h" "${PW_WEB_STB}/stb_truetype.h")
  if(NOT EXISTS "${f}")
    message(FATAL_ERROR "${f} is missing (bash tools/dev.sh web installs it)")
  endif()
endforeach()

# The stb headers, copied beside the build: emcc wants no host include folder.
configure_file("${PW_WEB_STB}/stb_image.h" "${PW_WEB_GEN}/stb/stb_image.h" COPYONLY)
configure_file("${PW_WEB_STB}/stb_truetype.h" "${PW_WEB_GEN}/stb/stb_truetype.h" COPYONLY)

# Everything optimised for size (-Os for the release's -O3): the program is
# on the way to the first frame, a quarter smaller so, and even the slowed
# phone of bench/web_phone.mjs loses no frame for it.
set(PW_WEB_OPT -Os CACHE STRING "The web program's optimisation (-Os; -O2 or -O3 to compare)")
foreach(lang C CXX)
  string(REPLACE "-O3" "${PW_WEB_OPT}" CMAKE_${lang}_FLAGS_RELEASE "${CMAKE_${lang}_FLAGS_RELEASE}")
endforeach()

# ... but the core's drawing at -O2: the cabinet's first frame, drawn whole
# in the task that starts the program, takes the page's thread a third
# longer at -Os.
target_compile_options(pinchwell_platform_core PRIVATE -O2)

# WebAssembly SIMD: the core's blend of four pixels at a time (its SSE2 path,
# through Emscripten's SSE2 headers) and the copy of the screen for the canvas.
set(PW_WEB_SIMD -msimd128 -msse2)
target_compile_options(pinchwell_platform_common PRIVATE ${PW_WEB_SIMD})
target_compile_options(pinchwell_platform_core PRIVATE ${PW_WEB_SIMD})

# What runs once a game or once a program, never in a frame (the options,
# the hall of fame, its proofs' bookkeeping, the demo's reading), built for
# size: the page's code has a budget (tests/web/budget.test.mjs).
set_source_files_properties(platform/core/common/halloffame.cpp platform/core/common/options.cpp
  platform/core/common/sha256.cpp platform/core/common/demo.cpp platform/core/common/assets.cpp
  platform/core/common/formats.cpp platform/posix/posix_files.cpp platform/posix/posix_save.cpp
  platform/entry/entry.cpp platform/entry/proof.cpp platform/entry/fresh_cabinet.cpp
  platform/web/web_kept.cpp PROPERTIES COMPILE_OPTIONS -Oz)

# The browser's program has no command line: its entry leaves out the
# options and the hall of fame's commands (entry.h).
target_compile_definitions(pinchwell_entry PRIVATE PW_COMMAND_LINE=0)

# The face: IPAGothic cut down to what the game's texts can draw.
file(GLOB PW_GAME_SOURCES CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/game/*.cpp"
     "${PROJECT_SOURCE_DIR}/game/*.h")
add_custom_command(OUTPUT "${PW_WEB_GEN}/gothic_face.cpp"
  COMMAND "${PW_WEB_PYTHON}" "${PROJECT_SOURCE_DIR}/tools/web/make_font.py"
          --game "${PROJECT_SOURCE_DIR}/game" --table "${PROJECT_SOURCE_DIR}/platform/core/common/cp932_table.inc"
          --font "${PW_WEB_FONT}" --out "${PW_WEB_GEN}/gothic_face.cpp"
  DEPENDS "${PROJECT_SOURCE_DIR}/tools/web/make_font.py" ${PW_GAME_SOURCES}
          "${PROJECT_SOURCE_DIR}/platform/core/common/cp932_table.inc" "${PW_WEB_FONT}"
  COMMENT "Cutting IPAGothic down to the game's characters"
  VERBATIM)
# One target makes it: the programs that compile it wait for that, so a
# parallel build never runs the cutting twice at once.
add_custom_target(pw_gothic_face DEPENDS "${PW_WEB_GEN}/gothic_face.cpp")

# Data/ goes beside the page; pre.js fetches the files listed here (the
# build's list, CMakeLists.txt).
set(PW_DATA_LIST "")
foreach(name IN LISTS PW_DATA_FILES)
  string(REPLACE "\\" "\\\\" quoted "${name}")
  string(REPLACE "\"" "\\\"" quoted "${quoted}")
  string(APPEND PW_DATA_LIST "\n  \"${quoted}\",")
endforeach()
file(CONFIGURE OUTPUT "${PW_WEB_GEN}/data_files.js" CONTENT
"// Made by CMake: the files of Data/ that travel with the page.
var pinchwellDataFiles = [@PW_DATA_LIST@
];
" @ONLY)

# One file of the source tree copied into a site folder; its path in the
# list out.
function(pw_site_copy out from to)
  add_custom_command(OUTPUT "${to}"
    COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${PROJECT_SOURCE_DIR}/${from}" "${to}"
    DEPENDS "${PROJECT_SOURCE_DIR}/${from}" VERBATIM)
  set(${out} ${${out}} "${to}" PARENT_SCOPE)
endfunction()

# A picture of Data/ as the site carries it: the same pixels, exactly, in
# fewer bytes (zopflipng's deflate, its choice of row filters; nothing it
# does is lossy unless asked, and nothing is asked). They are most of what
# the first frame waits for.
find_program(PW_ZOPFLIPNG zopflipng REQUIRED)
# zopflipng writes into no folder that is not there, and says it could not
# with status 0: the folder is made first, and the picture must be there
# after it (an old copy taken away first), or the site is not built.
function(pw_site_picture out from to)
  get_filename_component(folder "${to}" DIRECTORY)
  add_custom_command(OUTPUT "${to}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${folder}"
    COMMAND "${CMAKE_COMMAND}" -E rm -f "${to}"
    COMMAND "${PW_ZOPFLIPNG}" -y "${PROJECT_SOURCE_DIR}/${from}" "${to}"
    COMMAND "${CMAKE_COMMAND}" -E sha256sum "${to}"
    DEPENDS "${PROJECT_SOURCE_DIR}/${from}" VERBATIM)
  set(${out} ${${out}} "${to}" PARENT_SCOPE)
endfunction()

# What of each picture the idle cabinet's first frames draw (x,y,w,h in the
# picture): only that travels before the first frame, and the rest comes
# after it, in parts the program puts in place as they arrive (core.h,
# PartFiles). bg.png: the cabinet above, without the key hints to its right
# and the lower cabinet the view scrolls down to at a game's end;
# catcher.png: the open claw; ball.png: the balls as they lie, without the
# faces of a ball held; card.png (the card of the controls, which comes up
# ten seconds in, or on a key) and fame.png (the hall of fame's letters,
# after a game): none of it. The same pixels exactly, each part as small as
# zopflipng makes it.
set(PW_FIRST_PARTS bg.png=0,0,640,480 catcher.png=0,0,128,480 ball.png=0,0,256,80 card.png=none
    fame.png=none)
set(PW_SPLIT "${PROJECT_SOURCE_DIR}/tools/web/split_picture.py")
function(pw_site_split out name first dir)
  set(from "${PROJECT_SOURCE_DIR}/Data/${name}")
  execute_process(COMMAND "${PW_WEB_PYTHON}" "${PW_SPLIT}" plan --png "${from}" --first "${first}"
    OUTPUT_VARIABLE planned RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(failed)
    message(FATAL_ERROR "${name} cannot be cut at ${first}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${from}" "${PW_SPLIT}")
  string(REPLACE "\n" ";" planned "${planned}")
  list(TRANSFORM planned PREPEND "${dir}/Data/")
  add_custom_command(OUTPUT ${planned}
    COMMAND "${PW_WEB_PYTHON}" "${PW_SPLIT}" split --png "${from}" --first "${first}"
            --out "${dir}/Data" --zopflipng "${PW_ZOPFLIPNG}"
    DEPENDS "${from}" "${PW_SPLIT}"
    COMMENT "Cutting ${name} into its first part and the rest" VERBATIM)
  set(${out} ${${out}} ${planned} PARENT_SCOPE)
endfunction()

# The page, its script and style sheet, the tab's icon (the desktop's
# 32-pixel one), the web app's manifest and home-screen icons (the same
# pixels, in zopflipng's fewer bytes), and Data/ in a site folder; their
# paths in the list out.
function(pw_site_files dir out)
  set(files "")
  pw_site_copy(files platform/web/site/index.html "${dir}/index.html")
  pw_site_copy(files platform/web/site/page.js "${dir}/page.js")
  pw_site_copy(files platform/web/site/pinchwell.css "${dir}/pinchwell.css")
  pw_site_copy(files platform/web/site/manifest.webmanifest "${dir}/manifest.webmanifest")
  pw_site_picture(files tools/icons/out/pinchwell-32.png "${dir}/icon.png")
  foreach(icon 192 512 maskable-512)
    pw_site_picture(files tools/icons/out/pinchwell-${icon}.png "${dir}/icons/pinchwell-${icon}.png")
  endforeach()
  pw_site_picture(files tools/icons/out/pinchwell-apple-180.png "${dir}/icons/apple-touch-icon.png")
  foreach(name IN LISTS PW_DATA_FILES)
    set(first "")
    foreach(part IN LISTS PW_FIRST_PARTS)
      if(part MATCHES "^(.*)=(.*)$" AND CMAKE_MATCH_1 STREQUAL name)
        set(first "${CMAKE_MATCH_2}")
      endif()
    endforeach()
    if(first)
      pw_site_split(files "${name}" "${first}" "${dir}")
    elseif(name MATCHES "\\.png$")
      pw_site_picture(files "Data/${name}" "${dir}/Data/${name}")
    else()
      pw_site_copy(files "Data/${name}" "${dir}/Data/${name}")
    endif()
  endforeach()
  set(${out} "${files}" PARENT_SCOPE)
endfunction()

set(PW_WEB_JS "${PROJECT_SOURCE_DIR}/platform/web/library_pinchwell.js"
    "${PROJECT_SOURCE_DIR}/platform/web/library_kept.js"
    "${PW_WEB_GEN}/data_files.js" "${PROJECT_SOURCE_DIR}/platform/web/pre.js"
    "${PROJECT_SOURCE_DIR}/platform/web/demo_link.js")

# The web platform, compiled once for the site and its measuring copy.
add_library(pinchwell_platform_web OBJECT platform/web/web_main.cpp platform/web/web_platform.cpp
  platform/web/web_draw.cpp platform/web/web_parts.cpp platform/web/web_sound.cpp
  platform/web/web_kept.cpp
  "${PW_WEB_GEN}/gothic_face.cpp")
add_dependencies(pinchwell_platform_web pw_gothic_face)
target_include_directories(pinchwell_platform_web PRIVATE platform/web)
target_include_directories(pinchwell_platform_web SYSTEM PRIVATE "${PW_WEB_GEN}/stb")
target_compile_options(pinchwell_platform_web PRIVATE ${PW_WEB_SIMD})
target_link_libraries(pinchwell_platform_web PRIVATE pinchwell_entry pinchwell_platform_core
    pinchwell_platform_mix)

# The game on the web platform, as pinchwell.js and pinchwell.wasm in dir.
function(pw_web_program target dir)
  add_executable(${target} ${ARGN} $<TARGET_OBJECTS:pinchwell_platform_web>
    $<TARGET_OBJECTS:pinchwell_game>)
  target_link_libraries(${target} PRIVATE pinchwell_entry pinchwell_platform_core
    pinchwell_platform_mix)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME pinchwell SUFFIX ".js"
    RUNTIME_OUTPUT_DIRECTORY "${dir}" LINK_DEPENDS "${PW_WEB_JS}")
  # Asyncify: the game's own loop waits inside FlipScreen (see
  # web_platform.cpp); only direct calls lead to the wait, so indirect ones
  # are left alone.
  target_link_options(${target} PRIVATE ${PW_WEB_OPT}
    -sASYNCIFY -sASYNCIFY_IMPORTS=pw_web_sleep -sASYNCIFY_IGNORE_INDIRECT=1
    -sENVIRONMENT=web -sFORCE_FILESYSTEM=1 -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=33554432
    "SHELL:--js-library \"${PROJECT_SOURCE_DIR}/platform/web/library_pinchwell.js\""
    "SHELL:--js-library \"${PROJECT_SOURCE_DIR}/platform/web/library_kept.js\""
    "SHELL:--pre-js \"${PW_WEB_GEN}/data_files.js\""
    "SHELL:--pre-js \"${PROJECT_SOURCE_DIR}/platform/web/pre.js\""
    "SHELL:--pre-js \"${PROJECT_SOURCE_DIR}/platform/web/demo_link.js\"")
  # Debian's emcc finds its JavaScript optimiser's parser only through NODE_PATH.
  if(EXISTS /usr/share/nodejs/acorn)
    set_property(TARGET ${target} PROPERTY RULE_LAUNCH_LINK
                 "${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs")
  endif()
endfunction()

# Compressed copies of the program, the page and its scripts beside them,
# gzip and brotli, for hosts that send them to browsers that take them
# (nginx's gzip_static and brotli_static, and the like): on a slow network
# the program is the most of what the first frame waits for after the
# pictures, and brotli's copy of it is a sixth smaller than gzip's.
find_program(PW_GZIP gzip REQUIRED)
find_program(PW_BROTLI brotli REQUIRED)
function(pw_site_compressed dir program pages out)
  set(files "")
  foreach(name pinchwell.wasm pinchwell.js index.html page.js pinchwell.css manifest.webmanifest)
    if(name MATCHES "^pinchwell\\.(wasm|js)$")
      set(made ${program})
    else()
      set(made "${dir}/${name}")
    endif()
    add_custom_command(OUTPUT "${dir}/${name}.gz" "${dir}/${name}.br"
      COMMAND "${PW_GZIP}" -9 -n -k -f "${dir}/${name}"
      COMMAND "${PW_BROTLI}" -q 11 -k -f "${dir}/${name}"
      DEPENDS ${made} VERBATIM)
    list(APPEND files "${dir}/${name}.gz" "${dir}/${name}.br")
  endforeach()
  set(${out} "${files}" PARENT_SCOPE)
endfunction()

# The service worker, last: it lists every other file of the site folder and
# names its cache after their contents.
function(pw_site_worker dir program files)
  add_custom_command(OUTPUT "${dir}/sw.js"
    COMMAND "${CMAKE_COMMAND}" -DSITE=${dir} -DTEMPLATE=${PROJECT_SOURCE_DIR}/platform/web/site/sw.js
            -P "${PROJECT_SOURCE_DIR}/cmake/web_sw.cmake"
    DEPENDS ${program} ${files} "${PROJECT_SOURCE_DIR}/platform/web/site/sw.js"
            "${PROJECT_SOURCE_DIR}/cmake/web_sw.cmake"
    COMMENT "Listing the site for its service worker" VERBATIM)
endfunction()

pw_web_program(pinchwell_web "${PW_WEB_SITE}")
pw_site_files("${PW_WEB_SITE}" PW_SITE_FILES)
pw_site_compressed("${PW_WEB_SITE}" pinchwell_web "${PW_SITE_FILES}" PW_SITE_COMPRESSED)
pw_site_worker("${PW_WEB_SITE}" pinchwell_web "${PW_SITE_FILES};${PW_SITE_COMPRESSED}")
add_custom_target(site ALL DEPENDS pinchwell_web ${PW_SITE_FILES} ${PW_SITE_COMPRESSED} "${PW_WEB_SITE}/sw.js")

# The picture decoder's own check, run by node beside the site
# (tests/web: web_decode): decode-test/decode_test.js PNG. One file, the
# program inside it: node's fetch takes no file path.
add_executable(pinchwell_web_decode_test tests/web/decode_test.cpp platform/web/web_draw.cpp
  "${PW_WEB_GEN}/gothic_face.cpp")
add_dependencies(pinchwell_web_decode_test pw_gothic_face)
target_include_directories(pinchwell_web_decode_test PRIVATE platform/web)
target_include_directories(pinchwell_web_decode_test SYSTEM PRIVATE "${PW_WEB_GEN}/stb")
target_link_libraries(pinchwell_web_decode_test PRIVATE pinchwell_platform_core)
target_link_options(pinchwell_web_decode_test PRIVATE -sENVIRONMENT=node -sNODERAWFS=1
  -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1 -sSINGLE_FILE=1)
set_target_properties(pinchwell_web_decode_test PROPERTIES OUTPUT_NAME decode_test SUFFIX ".js"
  RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/decode-test")
if(EXISTS /usr/share/nodejs/acorn)
  set_property(TARGET pinchwell_web_decode_test PROPERTY RULE_LAUNCH_LINK
               "${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs")
endif()
add_dependencies(site pinchwell_web_decode_test)

# The measuring copy of the site (bench/web.mjs): the same program counting
# its heap calls.
set(PW_BENCH_SITE "${PROJECT_BINARY_DIR}/bench-site")
pw_web_program(pinchwell_web_counting "${PW_BENCH_SITE}" bench/web_alloc_count.c)
set_target_properties(pinchwell_web_counting PROPERTIES EXCLUDE_FROM_ALL TRUE)
pw_site_files("${PW_BENCH_SITE}" PW_BENCH_SITE_FILES)
pw_site_worker("${PW_BENCH_SITE}" pinchwell_web_counting "${PW_BENCH_SITE_FILES}")
add_custom_target(bench-site DEPENDS pinchwell_web_counting ${PW_BENCH_SITE_FILES}
  "${PW_BENCH_SITE}/sw.js")
