# blankor_library(<name> <folder> [DEPS targets...])
# A static library from every .cpp/.h in <folder> (not its sub-folders). A folder without
# sources yet gives an INTERFACE library, so that dependants link it already.
function(blankor_library name folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp"
       "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.h")
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  if(sources)
    file(GLOB headers CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.h")
    add_library(${name} STATIC ${sources} ${headers})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# blankor_tests(<folder> [DEPS targets...])
# One test program per file in tests/<folder>. The file name says the CTest label:
#   test_*.cpp         unit   (no window, no office)   one CTest entry per test case
#   gui_test_*.cpp     gui    (offscreen windows)      one CTest entry per test case
#   office_test_*.cpp  office (one LibreOffice)         one CTest entry per program
#   mail_test_*.cpp    mail   (loopback servers)        one CTest entry per program
#   printer_test_*.cpp printer (a loopback IPP printer)  one CTest entry per program
# Every program links tests/support (main(), a QApplication, a private BLANKOR_HOME and settings folder).
# An office program whose documents go through our routines in the office runs both ways: see
# blankor_office_both_ways.
# The target blankor_unit_gui_tests builds the programs of the labels unit and gui only,
# blankor_office_printer_tests those of the labels office and printer (the sanitizer tree builds
# both). The office and printer programs run with tests/lsan-suppressions.txt (the leaks of the
# office's UNO runtime, in the sanitizer tree).
set(BLANKOR_LSAN_OPTIONS "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan-suppressions.txt")
function(blankor_tests folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB files CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*test_*.cpp")
  string(REPLACE "/" "_" prefix "${folder}")
  foreach(file ${files})
    get_filename_component(stem ${file} NAME_WE)
    set(target "${prefix}_${stem}")
    add_executable(${target} ${file})
    target_link_libraries(${target} PRIVATE blankor_testsupport ${ARG_DEPS})
    if(stem MATCHES "^office_test_")
      # The check of the way the office work went (with our routines in the office or call by
      # call; see blankor_office_both_ways).
      target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/office_ways.cpp)
      target_link_libraries(${target} PRIVATE blankor_office)
      add_test(NAME ${target} COMMAND ${target})
      set_tests_properties(${target} PROPERTIES LABELS office RESOURCE_LOCK office
                           ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${BLANKOR_LSAN_OPTIONS}")
      add_dependencies(blankor_office_printer_tests ${target})
    elseif(stem MATCHES "^mail_test_")
      add_test(NAME ${target} COMMAND ${target})
      set_tests_properties(${target} PROPERTIES LABELS mail ENVIRONMENT QT_QPA_PLATFORM=offscreen)
    elseif(stem MATCHES "^printer_test_")
      add_test(NAME ${target} COMMAND ${target})
      set_tests_properties(${target} PROPERTIES LABELS printer
                           ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${BLANKOR_LSAN_OPTIONS}")
      add_dependencies(blankor_office_printer_tests ${target})
    elseif(stem MATCHES "^gui_test_")
      gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST PROPERTIES LABELS gui ENVIRONMENT QT_QPA_PLATFORM=offscreen)
      add_dependencies(blankor_unit_gui_tests ${target})
    else()
      gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST PROPERTIES LABELS unit ENVIRONMENT QT_QPA_PLATFORM=offscreen)
      add_dependencies(blankor_unit_gui_tests ${target})
    endif()
  endforeach()
endfunction()

# blankor_office_both_ways(<target>...)
# Office test programs whose documents go through our routines inside the office: they run with
# the routines (BLANKOR_OFFICE_ROUTINES=on) and a second time with them switched off (CTest entry
# <target>_call_by_call), and each run checks that its work went that way (tests/support/office_ways.cpp).
function(blankor_office_both_ways)
  foreach(target ${ARGN})
    set_tests_properties(${target} PROPERTIES ENVIRONMENT
                         "QT_QPA_PLATFORM=offscreen;BLANKOR_OFFICE_ROUTINES=on;${BLANKOR_LSAN_OPTIONS}")
    add_test(NAME ${target}_call_by_call COMMAND ${target})
    set_tests_properties(${target}_call_by_call PROPERTIES LABELS office RESOURCE_LOCK office
                         ENVIRONMENT "QT_QPA_PLATFORM=offscreen;BLANKOR_OFFICE_ROUTINES=off;${BLANKOR_LSAN_OPTIONS}")
  endforeach()
endfunction()
