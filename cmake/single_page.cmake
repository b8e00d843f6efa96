# Writes OUTPUT: the page PAGE with its two scripts, PAGE_SCRIPT and PROGRAM, written into it in
# place of the tags that fetch them.
# The licence, LICENSE, goes into the page whole, where its footer links to the file beside it.
#   cmake -DPAGE=... -DPAGE_SCRIPT=... -DPROGRAM=... -DLICENSE=... -DOUTPUT=... -P single_page.cmake
file(READ ${PAGE} page)
file(READ ${LICENSE} licence)
file(READ ${PAGE_SCRIPT} page_script)
file(READ ${PROGRAM} program)
foreach(script page_script program)
    string(FIND "${${script}}" "</script" closing)
    if(NOT closing EQUAL -1)
        message(FATAL_ERROR "${script} holds </script, which would end its tag in the page")
    endif()
endforeach()
foreach(tag [[<script src="page.js"></script>]] [[<script src="bubblefish.js"></script>]])
    string(FIND "${page}" "${tag}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${PAGE} has no ${tag}")
    endif()
endforeach()
# From disk there is no manifest or icon file to fetch, and no service worker to keep them.
foreach(line [[<link rel="manifest" href="manifest.webmanifest">]]
             [[<link rel="icon" href="icons/bubblefish-192.png">]])
    string(FIND "${page}" "${line}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${PAGE} has no ${line}")
    endif()
endforeach()
string(REPLACE [[<link rel="manifest" href="manifest.webmanifest">]] "" page "${page}")
string(REPLACE [[<link rel="icon" href="icons/bubblefish-192.png">]] [[<link rel="icon" href="data:,">]]
       page "${page}")
foreach(line [[<!-- SPDX-License-Identifier: MIT -->]] [[<a href="LICENSE.txt">MIT licence</a>]])
    string(FIND "${page}" "${line}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${PAGE} has no ${line}")
    endif()
endforeach()
string(REPLACE [[<!-- SPDX-License-Identifier: MIT -->]]
       "<!-- SPDX-License-Identifier: MIT\n\n${licence}-->" page "${page}")
string(REPLACE [[<a href="LICENSE.txt">MIT licence</a>]]
       [[<span title="The licence's whole text is at the top of this file">MIT licence</span>]] page "${page}")
# Said before the page's script runs, so that it does not send a file:// player away.
string(REPLACE [[<script src="page.js"></script>]]
       "<script>window.bubblefishOneFile = true;\n${page_script}</script>" page "${page}")
string(REPLACE [[<script src="bubblefish.js"></script>]] "<script>${program}</script>" page "${page}")
file(WRITE ${OUTPUT}.part "${page}")
file(RENAME ${OUTPUT}.part ${OUTPUT})
