# The web page: the host build's game compiled to WebAssembly with emscripten, and the page that
# runs it. Everything lands in WEB_PAGE_DIR, which the presets give.
set(WEB_PAGE_DIR ${CMAKE_BINARY_DIR}/page CACHE PATH "where the page is written")

# The play every face links, as the page's program runs it.
add_release_library(${PROJECT_VERSION})
add_play_libraries()
target_compile_options(game PRIVATE -O2)
target_compile_options(host_core PRIVATE -O2)

# The program: the host build's console and game, and the functions the page calls, which are
# exported where they are written, by EMSCRIPTEN_KEEPALIVE. Written to FOLDER as NAME.js.
function(web_program name folder)
    # Files are the host programs' (host/files/files.cpp, host/files/saved_files.cpp): a page has none.
    add_executable(${name} web/checksum.cpp web/web_main.cpp)
    keep_outside_the_console(${name})
    target_link_libraries(${name} PRIVATE host_core)
    target_link_libraries(${name} PRIVATE warnings)
    target_compile_options(${name} PRIVATE -O2)
    # The rewind history (some 6 MB) may need more than the first 16 MB of memory with the rest.
    target_link_options(${name} PRIVATE -O2 --no-entry -sENVIRONMENT=web -sFILESYSTEM=0
                                        --extern-pre-js=${CMAKE_SOURCE_DIR}/web/licence.js
                                        -sALLOW_MEMORY_GROWTH=1 ${ARGN})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${folder} SUFFIX ".js")
endfunction()
web_program(bubblefish ${WEB_PAGE_DIR})

# The page's files, as a browser fetches them: the one list of them, which the service worker
# keeps, the gzip copies are made of and the release's zip holds (the build writes it out for
# scripts/dist.sh as page-files.txt).
set(PAGE_FILES index.html page.js bubblefish.js bubblefish.wasm sw.js manifest.webmanifest
    icons/bubblefish-192.png icons/bubblefish-512.png LICENSE.txt)
string(REPLACE ";" "\n" page_file_lines "${PAGE_FILES}")
file(WRITE ${WEB_PAGE_DIR}/page-files.txt "${page_file_lines}\n")

# What the page knows of the player's hands and of the notices, written from the tables the
# desktop player reads (session/controls.h, session/notices.def) by a program of the same C++ run
# under Node: the module facts.js, and the page from its template (the version filled in first).
add_executable(page_facts web/page_facts.cpp)
keep_outside_the_console(page_facts)
target_link_libraries(page_facts PRIVATE warnings)
target_include_directories(page_facts PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/platform/outside)
target_link_options(page_facts PRIVATE -sENVIRONMENT=node -sNODERAWFS=1 -sSINGLE_FILE=1)
configure_file(${CMAKE_SOURCE_DIR}/web/index.html ${CMAKE_BINARY_DIR}/index.html.in @ONLY)
set(PAGE_FACTS ${CMAKE_BINARY_DIR}/facts.js)
add_custom_command(OUTPUT ${PAGE_FACTS} ${WEB_PAGE_DIR}/index.html
    COMMAND page_facts ${PAGE_FACTS} ${CMAKE_BINARY_DIR}/index.html.in ${WEB_PAGE_DIR}/index.html
    DEPENDS page_facts ${CMAKE_BINARY_DIR}/index.html.in)

# The page's script, from its modules in web/page (main.js and what it imports) and facts.js,
# bundled by esbuild into one script that runs before the program, as the page in one file needs
# too.
find_program(ESBUILD esbuild REQUIRED)
file(GLOB PAGE_MODULES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/web/page/*.js)
add_custom_command(OUTPUT ${WEB_PAGE_DIR}/page.js
    COMMAND ${ESBUILD} web/page/main.js --bundle --format=iife --charset=utf8 --log-level=warning
            --alias:bubblefish-facts=${PAGE_FACTS}
            "--banner:js=// SPDX-License-Identifier: MIT" --outfile=${WEB_PAGE_DIR}/page.js
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    DEPENDS ${PAGE_MODULES} ${PAGE_FACTS})

# The page beside the program. The page carries the release's version in its footer and is
# written by page_facts above; the program's files come from linking it, and the service worker
# is written below.
set(COPIED_FILES ${PAGE_FILES})
list(REMOVE_ITEM COPIED_FILES index.html page.js bubblefish.js bubblefish.wasm sw.js LICENSE.txt)
set(COPIED)
foreach(file ${COPIED_FILES})
    add_custom_command(OUTPUT ${WEB_PAGE_DIR}/${file}
        COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/web/${file} ${WEB_PAGE_DIR}/${file}
        DEPENDS ${CMAKE_SOURCE_DIR}/web/${file})
    list(APPEND COPIED ${WEB_PAGE_DIR}/${file})
endforeach()
# The licence, which the page's footer links to.
add_custom_command(OUTPUT ${WEB_PAGE_DIR}/LICENSE.txt
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/LICENSE ${WEB_PAGE_DIR}/LICENSE.txt
    DEPENDS ${CMAKE_SOURCE_DIR}/LICENSE)
list(APPEND COPIED ${WEB_PAGE_DIR}/page.js ${WEB_PAGE_DIR}/LICENSE.txt ${WEB_PAGE_DIR}/index.html)
# The service worker keeps every other file, and names its cache after a digest of them, so that
# any change to one of them is a new cache that replaces the old.
set(KEPT_FILES ${PAGE_FILES})
list(REMOVE_ITEM KEPT_FILES sw.js)
string(REPLACE ";" "," KEPT_FILES "${KEPT_FILES}") # one argument on the command line
add_custom_command(OUTPUT ${WEB_PAGE_DIR}/sw.js
    COMMAND ${CMAKE_COMMAND} -DTEMPLATE=${CMAKE_SOURCE_DIR}/web/sw.js -DOUTPUT=${WEB_PAGE_DIR}/sw.js
            -DFOLDER=${WEB_PAGE_DIR} -DRELEASE=${PROJECT_VERSION} "-DFILES=${KEPT_FILES}"
            -P ${CMAKE_SOURCE_DIR}/cmake/service_worker.cmake
    DEPENDS ${CMAKE_SOURCE_DIR}/web/sw.js ${CMAKE_SOURCE_DIR}/cmake/service_worker.cmake
            ${COPIED} ${WEB_PAGE_DIR}/index.html bubblefish)
add_custom_target(page ALL DEPENDS ${COPIED} ${WEB_PAGE_DIR}/sw.js)

# A gzip copy beside each of the page's files but the pictures, which the server sends to a
# browser that takes it. The program's .js and .wasm come from linking it (a dependency on the
# target re-runs these when it is linked again); the page's own files are files of this build.
find_program(GZIP gzip REQUIRED)
set(PAGE_GZIP)
foreach(file ${PAGE_FILES})
    if(file MATCHES "\\.png$")
        continue()
    elseif(file MATCHES "^bubblefish")
        set(source bubblefish)
    else()
        set(source ${WEB_PAGE_DIR}/${file})
    endif()
    add_custom_command(OUTPUT ${WEB_PAGE_DIR}/${file}.gz
        COMMAND ${GZIP} -9 -n -k -f ${WEB_PAGE_DIR}/${file}
        DEPENDS ${source})
    list(APPEND PAGE_GZIP ${WEB_PAGE_DIR}/${file}.gz)
endforeach()
add_custom_target(page_gzip ALL DEPENDS ${PAGE_GZIP})

# The page in one file, for a player who opens it from disk (file://), where a browser will not
# fetch the .wasm: the program again with the .wasm inside its .js, and both scripts inside the
# page. It is written as bubblefish-VERSION.html.
web_program(bubblefish_single ${CMAKE_BINARY_DIR}/single -sSINGLE_FILE=1)
set(SINGLE_PAGE ${WEB_PAGE_DIR}/bubblefish-${PROJECT_VERSION}.html)
add_custom_command(OUTPUT ${SINGLE_PAGE}
    COMMAND ${CMAKE_COMMAND} -DPAGE=${WEB_PAGE_DIR}/index.html -DPAGE_SCRIPT=${WEB_PAGE_DIR}/page.js
            -DPROGRAM=${CMAKE_BINARY_DIR}/single/bubblefish_single.js -DOUTPUT=${SINGLE_PAGE}
            -DLICENSE=${CMAKE_SOURCE_DIR}/LICENSE -P ${CMAKE_SOURCE_DIR}/cmake/single_page.cmake
    DEPENDS bubblefish_single ${WEB_PAGE_DIR}/index.html ${WEB_PAGE_DIR}/page.js ${CMAKE_SOURCE_DIR}/LICENSE
            ${CMAKE_SOURCE_DIR}/cmake/single_page.cmake)
add_custom_target(single_page ALL DEPENDS ${SINGLE_PAGE})
