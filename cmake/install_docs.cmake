# Writes the manual pages (from each program's --help, by help2man) and the changelog into DOCS,
# dated TIME (the last commit's), for make install and the Debian package.
#   cmake -DBUILD=... -DSOURCE=... -DDOCS=... -DTIME=... -DVERSION=... -P install_docs.cmake
set(ENV{SOURCE_DATE_EPOCH} ${TIME})
set(ENV{TZ} UTC)
file(MAKE_DIRECTORY ${DOCS})
function(manual_page name about program)
    set(section 6)
    set(manual Games)
    if(name STREQUAL "bubblefish-board")
        set(section 8)
        set(manual "System Administration")
    endif()
    execute_process(COMMAND help2man --no-info --section=${section} "--source=Bubble Fish"
                            "--manual=${manual}" ${ARGN} "--name=${about}"
                            --output=${DOCS}/${name}.${section} ${BUILD}/${program}
                    RESULT_VARIABLE made)
    if(NOT made EQUAL 0)
        message(FATAL_ERROR "help2man could not write the manual page of ${name}")
    endif()
    execute_process(COMMAND gzip -9 -n -f ${DOCS}/${name}.${section})
endfunction()
manual_page(bubblefish "play Bubble Fish in a window" desktop/bubblefish
            --include=${SOURCE}/desktop/share/bubblefish.h2m)
manual_page(bubblefish-run "play Bubble Fish with no display and write pictures of it"
            headless/bubblefish-run)
if(EXISTS ${BUILD}/board/bubblefish-board)
    manual_page(bubblefish-board "a board of the fastest Bubble Fish wins, each proven by replaying its keys"
                board/bubblefish-board)
endif()
string(TIMESTAMP when "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE ${DOCS}/changelog "bubblefish (${VERSION}) stable; urgency=medium\n\n"
           "  * Release ${VERSION}: see /usr/share/doc/bubblefish/README.md.\n\n"
           " -- Bubble Fish developers <bubblefish@bubblefish.invalid>  ${when}\n")
execute_process(COMMAND gzip -9 -n -f ${DOCS}/changelog)
