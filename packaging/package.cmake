# SPDX-License-Identifier: GPL-3.0-or-later
# What `cmake --install` puts where, and the packages CPack makes of it.
#
# Unix: the engines in TARNWICK_INSTALL_ENGINEDIR (bin by default; the package
# preset sets games, as Debian installs its chess engines in /usr/games), the
# tools in bin, the opening book in the data folder of games
# (share/games/tarnwick), an xboard plugin file per engine, the man pages
# compressed as Debian ships them, the README and the licence in the doc
# folder. CPack makes a .deb and a .tar.gz of that tree.
#
# Windows: one flat folder with the programs, the opening book beside them,
# the README and the licence, and a .zip of it.

set(TARNWICK_MAINTAINER "Tarnwick maintainers <maintainers@tarnwick.example>" CACHE STRING
    "Maintainer named in the packages")

set(tarnwick_engines tarnwick-d5 tarnwick-d6 tarnwick-d7 tarnwick-d8)
set(tarnwick_tools tarnwick-perft tarnwick-bench tarnwick-book)

if(WIN32)
    install(TARGETS ${tarnwick_engines} ${tarnwick_tools} RUNTIME DESTINATION .)
    install(FILES ${tarnwick_book_file} DESTINATION .)
    # The texts as Windows reads them: .txt files with CR LF line ends, which
    # Notepad opens with a double-click.
    foreach(text README.md LICENSE)
        file(READ ${CMAKE_SOURCE_DIR}/${text} content)
        string(REPLACE "\n" "\r\n" content "${content}")
        get_filename_component(stem ${text} NAME_WE)
        file(WRITE ${CMAKE_BINARY_DIR}/packaging/${stem}.txt "${content}")
        install(FILES ${CMAKE_BINARY_DIR}/packaging/${stem}.txt DESTINATION .)
    endforeach()
else()
    set(TARNWICK_INSTALL_ENGINEDIR "${CMAKE_INSTALL_BINDIR}" CACHE STRING
        "Where the engines go, relative to the prefix (Debian: games)")
    # xboard looks for plugin files here, below its own data folder.
    set(tarnwick_plugindir "${CMAKE_INSTALL_DATADIR}/games/plugins/xboard")
    set(tarnwick_datadir "${CMAKE_INSTALL_DATADIR}/tarnwick")

    install(TARGETS ${tarnwick_engines} RUNTIME DESTINATION ${TARNWICK_INSTALL_ENGINEDIR})
    if(tarnwick_tools)
        install(TARGETS ${tarnwick_tools} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    endif()
    install(FILES ${CMAKE_SOURCE_DIR}/tools/perft.epd DESTINATION ${tarnwick_datadir})
    install(FILES ${tarnwick_book_file} DESTINATION ${tarnwick_bookdir})

    # A plugin file names the engine by its command, found on the PATH, and the
    # variants it plays (xboard's name for standard chess is "chess").
    set(plugin_files)
    foreach(engine IN LISTS tarnwick_engines)
        set(plugin ${CMAKE_BINARY_DIR}/packaging/${engine}.eng)
        file(CONFIGURE OUTPUT ${plugin} CONTENT "plugin spec 0.0\n${engine}\nchess\n")
        list(APPEND plugin_files ${plugin})
    endforeach()
    install(FILES ${plugin_files} DESTINATION ${tarnwick_plugindir})

    # The man pages name the installed files by their full paths.
    foreach(dir ENGINEDIR plugindir datadir bookdir)
        if(dir STREQUAL "ENGINEDIR")
            set(relative ${TARNWICK_INSTALL_ENGINEDIR})
        else()
            set(relative ${tarnwick_${dir}})
        endif()
        if(IS_ABSOLUTE "${relative}")
            set(full_${dir} "${relative}")
        else()
            set(full_${dir} "${CMAKE_INSTALL_PREFIX}/${relative}")
        endif()
    endforeach()
    set(TARNWICK_ENGINE_PATH ${full_ENGINEDIR})
    set(TARNWICK_PLUGIN_PATH ${full_plugindir})
    set(TARNWICK_DATA_PATH ${full_datadir})
    set(TARNWICK_BOOK_PATH ${full_bookdir}/${TARNWICK_BOOK_NAME})
    set(TARNWICK_TOOL_PATH ${CMAKE_INSTALL_FULL_BINDIR})
    set(TARNWICK_DOC_PATH ${CMAKE_INSTALL_FULL_DOCDIR})

    # Compressed with gzip -9n, as Debian does: maximum compression, and no
    # name or time stamp, so the same page gives the same bytes.
    set(compressed)
    foreach(page tarnwick.6 tarnwick-perft.1 tarnwick-bench.1 tarnwick-book.1)
        configure_file(${CMAKE_SOURCE_DIR}/doc/${page}.in ${CMAKE_BINARY_DIR}/doc/${page} @ONLY)
        add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/doc/${page}.gz
            COMMAND gzip -9n -c ${page} > ${page}.gz
            DEPENDS ${CMAKE_BINARY_DIR}/doc/${page}
            WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/doc
            VERBATIM)
        list(APPEND compressed ${CMAKE_BINARY_DIR}/doc/${page}.gz)
    endforeach()
    set(changelog ${CMAKE_BINARY_DIR}/packaging/changelog)
    configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${changelog} @ONLY)
    add_custom_command(OUTPUT ${changelog}.gz
        COMMAND gzip -9n -c changelog > changelog.gz
        DEPENDS ${changelog}
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/packaging
        VERBATIM)
    add_custom_target(tarnwick_docs ALL DEPENDS ${compressed} ${changelog}.gz)

    # Each engine's own page is a link to the one page of all four.
    set(page_links)
    foreach(engine IN LISTS tarnwick_engines)
        file(CREATE_LINK tarnwick.6.gz ${CMAKE_BINARY_DIR}/doc/${engine}.6.gz SYMBOLIC)
        list(APPEND page_links ${CMAKE_BINARY_DIR}/doc/${engine}.6.gz)
    endforeach()

    install(FILES ${CMAKE_BINARY_DIR}/doc/tarnwick.6.gz ${page_links}
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
    set(tool_pages)
    foreach(tool IN LISTS tarnwick_tools)
        list(APPEND tool_pages ${CMAKE_BINARY_DIR}/doc/${tool}.1.gz)
    endforeach()
    if(tool_pages)
        install(FILES ${tool_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    endif()
    # The copyright file and the changelog are what Debian looks for in every
    # package's doc folder; the licence itself comes as the whole text.
    install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE
        ${CMAKE_SOURCE_DIR}/packaging/copyright ${changelog}.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

set(CPACK_PACKAGE_NAME tarnwick)
set(CPACK_PACKAGE_VENDOR "The Tarnwick developers")
set(CPACK_PACKAGE_CONTACT "${TARNWICK_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "xboard and UCI chess engine in four fixed-depth strengths")
set(CPACK_PACKAGE_DESCRIPTION [[
Tarnwick is a chess engine for graphical chess interfaces and client
libraries. It speaks both of their protocols: xboard (CECP, versions 1 and
2), as xboard, GNOME Chess, Knights, ChessX, PyChess and Scid use it, and
UCI, as cutechess, ChessX, Scid and python-chess do. It searches by
iterative deepening over MTD(f) with a transposition table, thinks on the
opponent's time and keeps to the time controls the interface sets.

The package holds four engines, tarnwick-d5 to tarnwick-d8, which differ
only in the depth after which every search stops, 5 to 8 plies: four fixed
strengths. Each is registered with xboard as an engine plugin, and each
opens its games from the opening book that comes with it (a polyglot book
of the openings club players meet), which tarnwick-book makes, probes and
checks. The developer tools tarnwick-perft (move-generator check) and
tarnwick-bench (search benchmark) come with it.]])
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${CMAKE_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/build/" "/[.]git" "/out/")

if(WIN32)
    set(CPACK_GENERATOR ZIP)
else()
    set(CPACK_GENERATOR DEB TGZ)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION games)
    set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xboard")
    set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
        OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endif()

include(CPack)
