# What make install puts under the prefix, as a Debian program is laid out: the player and the
# runner in bin/, the desktop entry, the icon drawn from the game's fish at each size, a manual
# page for each program made from its --help, and the player's README, the copyright and the
# changelog in share/doc/bubblefish. The manual pages and the changelog carry the last commit's
# date, so the same commit gives the same files.
#
# Two components: `programs`, the player and the runner in bin/, and `data`, the rest. The Debian
# package takes `data` and `games`, the same programs in BUBBLEFISH_GAMES_DIR, where Debian keeps
# its games; make install (every component but `games`) leaves that out.
include(GNUInstallDirs)
set(BUBBLEFISH_GAMES_DIR games CACHE STRING
    "where the Debian package puts the player and the runner, under the prefix")
install(TARGETS bubblefish bubblefish-run RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        COMPONENT programs)
install(TARGETS bubblefish bubblefish-run RUNTIME DESTINATION ${BUBBLEFISH_GAMES_DIR}
        COMPONENT games EXCLUDE_FROM_ALL)
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME data)
# The libretro core and its description where Debian's RetroArch looks for them (under /usr).
set(LIBRETRO_CORE_DIR lib/${CMAKE_LIBRARY_ARCHITECTURE}/libretro CACHE STRING
    "where make install puts the libretro core, under the prefix")
set(LIBRETRO_INFO_DIR ${CMAKE_INSTALL_DATADIR}/libretro/info CACHE STRING
    "where make install puts the libretro core's description, under the prefix")
if(TARGET bubblefish_libretro)
    install(TARGETS bubblefish_libretro LIBRARY DESTINATION ${LIBRETRO_CORE_DIR})
    install(FILES ${CMAKE_BINARY_DIR}/libretro/bubblefish_libretro.info
            DESTINATION ${LIBRETRO_INFO_DIR})
endif()
install(FILES ${CMAKE_SOURCE_DIR}/desktop/share/bubblefish.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 32 64 128 256)
    install(FILES ${CMAKE_BINARY_DIR}/desktop/icons/bubblefish-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME bubblefish.png)
endforeach()

execute_process(COMMAND git log -1 --format=%ct WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                OUTPUT_VARIABLE COMMIT_TIME OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT COMMIT_TIME)
    set(COMMIT_TIME 946684800)
endif()
# Written while installing, from the programs as built; help2man is installed with the rest of
# what make install needs.
set(DOCS ${CMAKE_BINARY_DIR}/installed-docs)
install(CODE "execute_process(COMMAND \${CMAKE_COMMAND} -DBUILD=${CMAKE_BINARY_DIR}
                  -DSOURCE=${CMAKE_SOURCE_DIR} -DDOCS=${DOCS} -DTIME=${COMMIT_TIME}
                  -DVERSION=${PROJECT_VERSION} -P ${CMAKE_SOURCE_DIR}/cmake/install_docs.cmake
                  RESULT_VARIABLE written)
              if(NOT written EQUAL 0)
                  message(FATAL_ERROR \"the manual pages and the changelog were not written\")
              endif()")
install(FILES ${DOCS}/bubblefish.6.gz ${DOCS}/bubblefish-run.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

# The board, where it is built: the program in bin/ (it starts the runner beside it, or the one in
# games/ beside bin/ as the Debian packages lay them out), its manual page, and a systemd unit with
# the file of its flags, which lie where systemd and Debian look for them: under /usr, in /lib and
# /etc; under any other prefix, in its own lib/ and etc/. The component `board` is the board's
# Debian package.
if(TARGET bubblefish-board)
    install(TARGETS bubblefish-board RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT board)
    install(FILES ${DOCS}/bubblefish-board.8.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man8
            COMPONENT board)
    install(CODE "
        if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
            set(units /lib/systemd/system)
            set(defaults /etc/default)
        else()
            set(units \${CMAKE_INSTALL_PREFIX}/lib/systemd/system)
            set(defaults \${CMAKE_INSTALL_PREFIX}/etc/default)
        endif()
        set(PROGRAM \${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/bubblefish-board)
        set(DEFAULTS \${defaults}/bubblefish-board)
        configure_file(${CMAKE_SOURCE_DIR}/deploy/bubblefish-board.service.in
                       ${CMAKE_BINARY_DIR}/deploy/bubblefish-board.service @ONLY)
        file(INSTALL ${CMAKE_BINARY_DIR}/deploy/bubblefish-board.service
             DESTINATION \${units} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
        file(INSTALL ${CMAKE_SOURCE_DIR}/deploy/bubblefish-board.default
             DESTINATION \${defaults} RENAME bubblefish-board
             PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)" COMPONENT board)
endif()
install(FILES ${CMAKE_SOURCE_DIR}/desktop/share/README-linux.md DESTINATION ${CMAKE_INSTALL_DOCDIR}
        RENAME README.md)
install(FILES ${CMAKE_SOURCE_DIR}/desktop/share/copyright ${DOCS}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
