# Writes OUTPUT, the service worker, from TEMPLATE: it keeps FILES (of FOLDER, between commas), and its
# cache is named after the release and a digest of every one, so that a new build of any of them
# replaces the cache.
#   cmake -DTEMPLATE=... -DOUTPUT=... -DFOLDER=... -DRELEASE=... -DFILES=... -P service_worker.cmake
cmake_minimum_required(VERSION 3.25)
file(READ ${TEMPLATE} worker)
string(REPLACE "," ";" FILES "${FILES}")
set(digests "")
set(quoted "")
foreach(file ${FILES})
    if(NOT EXISTS ${FOLDER}/${file})
        message(FATAL_ERROR "the service worker keeps ${file}, which the page does not have")
    endif()
    file(SHA256 ${FOLDER}/${file} digest)
    string(APPEND digests "${digest} ${file}\n")
    string(APPEND quoted ", '${file}'")
endforeach()
string(SHA256 PAGE_DIGEST "${digests}")
string(SUBSTRING ${PAGE_DIGEST} 0 16 PAGE_DIGEST)
string(REPLACE [[@PROJECT_VERSION@]] "${RELEASE}" worker "${worker}")
string(REPLACE [[@PAGE_DIGEST@]] "${PAGE_DIGEST}" worker "${worker}")
string(REPLACE [[, @PAGE_FILES@]] "${quoted}" worker "${worker}")
file(WRITE ${OUTPUT}.part "${worker}")
file(RENAME ${OUTPUT}.part ${OUTPUT})
