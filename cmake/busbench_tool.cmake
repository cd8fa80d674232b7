# How a tool and its tests are declared. Included once by the root CMakeLists.txt.
#
#   busbench_add_tool(<tool>
#     CORE <sources>        Qt-free protocol core: library <tool>_core (also in the cores-only tree)
#     IO <sources>          transports, session, headless run: library <tool>_io
#     UI <sources>          windows: library <tool>_ui
#     MAIN <source>         the program <tool> (window or --headless)
#     CORE_LINKS / IO_LINKS / UI_LINKS <targets>   what a layer needs beyond the common one below it
#     SIMULATORS <targets>  simulators the tests start (and depend on)
#     HELP <page>           docs/help/<page>, copied into help/ beside the program
#     TEST_PREFIX <text>    prefix of every CTest name (default <tool>.<test name>.)
#     TEST <name> ...       one test program; any number of them, after everything else (see below)
#   )
#
# Layers link one way: <tool>_core -> busbench_common_core; <tool>_io -> <tool>_core,
# busbench_common_headless; <tool>_ui -> <tool>_io, busbench_common_ui; the program -> <tool>_ui.
#
# A TEST group is `TEST <name> <kind> [options] <sources> [LINKS <targets>]` and builds
# <tool>_<name>_tests. Kinds:
#   CORE     on the plain GoogleTest main, links <tool>_core; built in the cores-only tree too
#   QT       on the shared test main with a QCoreApplication, links <tool>_io
#   WIDGETS  on the shared test main with an offscreen QApplication, links <tool>_ui
# Options of QT and WIDGETS tests: PRIVATE_CONFIG (XDG_CONFIG_HOME in a temporary folder),
# PRIVATE_NETWORK (a network namespace of the test's own when it may), LOCK <resource>
# (CTest RESOURCE_LOCK), TIMEOUT <seconds>. QT and WIDGETS tests depend on the program
# and the simulators and find them through <TOOL>_PATH and <SIMULATOR>_PATH (upper case,
# '-' as '_', e.g. VANMIR_SIM_PATH).
include_guard(GLOBAL)

# The shared GoogleTest main, built once per set of options it is asked for.
function(busbench_test_main out_var)
  cmake_parse_arguments(M "WIDGETS;PRIVATE_CONFIG;PRIVATE_NETWORK" "" "" ${ARGN})
  set(name busbench_test_main)
  foreach(opt WIDGETS PRIVATE_CONFIG PRIVATE_NETWORK)
    if(M_${opt})
      string(TOLOWER "${opt}" lower)
      string(APPEND name "_${lower}")
    endif()
  endforeach()
  if(NOT TARGET ${name})
    add_library(${name} STATIC ${PROJECT_SOURCE_DIR}/common/testing/test_main.cpp)
    target_link_libraries(${name} PUBLIC busbench_test_support)
    target_compile_definitions(${name} PRIVATE
      BUSBENCH_TEST_WIDGETS=$<BOOL:${M_WIDGETS}>
      BUSBENCH_TEST_PRIVATE_CONFIG=$<BOOL:${M_PRIVATE_CONFIG}>
      BUSBENCH_TEST_PRIVATE_NETWORK=$<BOOL:${M_PRIVATE_NETWORK}>)
    if(M_WIDGETS)
      target_link_libraries(${name} PUBLIC Qt6::Widgets)
    endif()
  endif()
  set(${out_var} ${name} PARENT_SCOPE)
endfunction()

# busbench_add_test_program(<target> PREFIX <text> <CORE|QT|WIDGETS> [PRIVATE_CONFIG]
#   [PRIVATE_NETWORK] [LOCK <resource>] [TIMEOUT <s>] SOURCES <files> [LINKS <targets>]
#   [DEFINES <defs>] [DEPENDS <targets>]): one test program registered with CTest.
function(busbench_add_test_program target)
  cmake_parse_arguments(T "CORE;QT;WIDGETS;PRIVATE_CONFIG;PRIVATE_NETWORK" "PREFIX;LOCK;TIMEOUT"
                        "SOURCES;LINKS;DEFINES;DEPENDS" ${ARGN})
  if(NOT T_CORE AND NOT T_QT AND NOT T_WIDGETS)
    message(FATAL_ERROR "test program ${target}: say CORE, QT or WIDGETS")
  endif()
  if(BUSBENCH_CORES_ONLY AND NOT T_CORE)
    return()
  endif()
  add_executable(${target} ${T_SOURCES})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE ${T_LINKS})
  if(T_CORE)
    target_link_libraries(${target} PRIVATE busbench_test_bytes GTest::gtest_main)
  else()
    set(main_options "")
    foreach(opt WIDGETS PRIVATE_CONFIG PRIVATE_NETWORK)
      if(T_${opt})
        list(APPEND main_options ${opt})
      endif()
    endforeach()
    busbench_test_main(main ${main_options})
    target_link_libraries(${target} PRIVATE ${main} busbench_test_support Qt6::Test)
  endif()
  if(T_DEFINES)
    target_compile_definitions(${target} PRIVATE ${T_DEFINES})
  endif()
  if(T_DEPENDS)
    add_dependencies(${target} ${T_DEPENDS})
  endif()
  set(props "")
  if(T_LOCK)
    list(APPEND props RESOURCE_LOCK ${T_LOCK})
  endif()
  if(T_TIMEOUT)
    list(APPEND props TIMEOUT ${T_TIMEOUT})
  endif()
  if(props)
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST TEST_PREFIX "${T_PREFIX}" PROPERTIES ${props})
  else()
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST TEST_PREFIX "${T_PREFIX}")
  endif()
endfunction()

# The macro name under which a test finds a program: vanmir-sim -> VANMIR_SIM_PATH.
function(_busbench_path_macro out_var program)
  string(TOUPPER "${program}" upper)
  string(REPLACE "-" "_" upper "${upper}")
  set(${out_var} "${upper}_PATH" PARENT_SCOPE)
endfunction()

function(busbench_add_tool tool)
  # Everything from the first TEST on is test groups; split them off before parsing the rest.
  set(head "")
  set(groups "")
  set(current "")
  set(in_tests FALSE)
  foreach(arg IN LISTS ARGN)
    if(arg STREQUAL "TEST")
      if(in_tests)
        list(APPEND groups "${current}")
      endif()
      set(in_tests TRUE)
      set(current "")
    elseif(in_tests)
      # A group is kept as one element of `groups`, its own items separated by '|'.
      if(current STREQUAL "")
        set(current "${arg}")
      else()
        string(APPEND current "|${arg}")
      endif()
    else()
      list(APPEND head "${arg}")
    endif()
  endforeach()
  if(in_tests)
    list(APPEND groups "${current}")
  endif()

  cmake_parse_arguments(A "" "MAIN;HELP;TEST_PREFIX"
                        "CORE;IO;UI;CORE_LINKS;IO_LINKS;UI_LINKS;SIMULATORS" ${head})
  if(A_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "busbench_add_tool(${tool}): unknown arguments ${A_UNPARSED_ARGUMENTS}")
  endif()

  add_library(${tool}_core STATIC ${A_CORE})
  target_include_directories(${tool}_core PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${tool}_core PUBLIC busbench_common_core ${A_CORE_LINKS})

  if(NOT BUSBENCH_CORES_ONLY)
    add_library(${tool}_io STATIC ${A_IO})
    target_link_libraries(${tool}_io PUBLIC ${tool}_core busbench_common_headless Qt6::Core ${A_IO_LINKS})

    add_library(${tool}_ui STATIC ${A_UI})
    target_link_libraries(${tool}_ui PUBLIC ${tool}_io busbench_common_ui Qt6::Widgets ${A_UI_LINKS})

    add_executable(${tool} ${A_MAIN})
    target_link_libraries(${tool} PRIVATE ${tool}_ui)
    # cmake/busbench_install.cmake installs every tool recorded here.
    set_property(GLOBAL APPEND PROPERTY BUSBENCH_TOOLS ${tool})

    if(A_HELP)
      # The help page beside the program, where the Help command looks first.
      add_custom_command(TARGET ${tool} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E make_directory $<TARGET_FILE_DIR:${tool}>/help
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PROJECT_SOURCE_DIR}/docs/help/${A_HELP}
                ${PROJECT_SOURCE_DIR}/docs/help/help.css $<TARGET_FILE_DIR:${tool}>/help/)
    endif()
  endif()

  # What every Qt test is handed: the program and the simulators, by path.
  set(program_defines "")
  set(program_targets "")
  foreach(program IN LISTS A_SIMULATORS ITEMS ${tool})
    _busbench_path_macro(macro ${program})
    list(APPEND program_defines "${macro}=\"$<TARGET_FILE:${program}>\"")
    list(APPEND program_targets ${program})
  endforeach()

  foreach(group IN LISTS groups)
    string(REPLACE "|" ";" items "${group}")
    cmake_parse_arguments(T "CORE;QT;WIDGETS;PRIVATE_CONFIG;PRIVATE_NETWORK" "LOCK;TIMEOUT" "LINKS" ${items})
    list(POP_FRONT T_UNPARSED_ARGUMENTS name)
    if(A_TEST_PREFIX)
      set(prefix "${A_TEST_PREFIX}")
    else()
      set(prefix "${tool}.${name}.")
    endif()
    set(args PREFIX "${prefix}" SOURCES ${T_UNPARSED_ARGUMENTS})
    foreach(opt CORE QT WIDGETS PRIVATE_CONFIG PRIVATE_NETWORK)
      if(T_${opt})
        list(APPEND args ${opt})
      endif()
    endforeach()
    foreach(opt LOCK TIMEOUT)
      if(T_${opt})
        list(APPEND args ${opt} ${T_${opt}})
      endif()
    endforeach()
    if(T_CORE)
      set(layer ${tool}_core)
    elseif(T_WIDGETS)
      set(layer ${tool}_ui)
    else()
      set(layer ${tool}_io)
    endif()
    list(APPEND args LINKS ${layer} ${T_LINKS})
    if(NOT T_CORE)
      list(APPEND args DEFINES ${program_defines} DEPENDS ${program_targets})
    endif()
    busbench_add_test_program(${tool}_${name}_tests ${args})
  endforeach()
endfunction()
