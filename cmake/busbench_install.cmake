# The installed suite: `cmake --install` and `cpack -G DEB`. Included once by the root
# CMakeLists.txt after every subtree, so all program targets exist here.
#
#   bin/                         the tools (names unchanged) and their simulators
#   share/busbench/help/         the HTML help; the Help command looks there
#   share/busbench/              the sample GSD file; Tolvik's GSD lookup looks there
#   share/doc/busbench/          permissions, examples (the INI texts of Holvast and Gristel)
#   share/applications/, share/icons/hicolor/, share/metainfo/, share/man/man1/
#                                desktop data and man pages, made by packaging/
#
# Not in the cores-only trees (sanitizer, fuzz, cross builds), which build no program,
# nor in a sanitizer build of the whole tree, whose programs are not for installing.
include_guard(GLOBAL)

if(BUSBENCH_CORES_ONLY OR BUSBENCH_SANITIZE)
  return()
endif()

include(GNUInstallDirs)

# The tools busbench_add_tool() declared, and the programs that are not declared
# through it: Sarvik's second build and the simulators.
get_property(busbench_tools GLOBAL PROPERTY BUSBENCH_TOOLS)
set(busbench_extra_programs fbsarvik)
set(busbench_simulators sarvik-sim can-sim tolvik-sim vanmir-sim holvast-sim gristel-sim)

set(BUSBENCH_INSTALLED_PROGRAMS "")
foreach(program IN LISTS busbench_tools busbench_extra_programs busbench_simulators)
  if(TARGET ${program})
    list(APPEND BUSBENCH_INSTALLED_PROGRAMS ${program})
  endif()
endforeach()
install(TARGETS ${BUSBENCH_INSTALLED_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(BUSBENCH_DATA_DIR ${CMAKE_INSTALL_DATADIR}/busbench)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/help/ DESTINATION ${BUSBENCH_DATA_DIR}/help
        FILES_MATCHING PATTERN "*.html" PATTERN "*.css")
install(FILES ${PROJECT_SOURCE_DIR}/profibus/gsd/QZGW2079.GSD DESTINATION ${BUSBENCH_DATA_DIR})

# Desktop entries, icons, AppStream data, man pages, the package's documents and the
# package tests.
add_subdirectory(${PROJECT_SOURCE_DIR}/packaging ${PROJECT_BINARY_DIR}/packaging)

include(${PROJECT_SOURCE_DIR}/cmake/busbench_cpack.cmake)
