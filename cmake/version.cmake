# The release's version, kept in the file VERSION alone and read here alone, before project(), by
# the builds from the top and by the cartridge header tool built on its own. The programs have it
# from one header, release.h (add_release_library).
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../VERSION BUBBLEFISH_VERSION LIMIT_COUNT 1)
