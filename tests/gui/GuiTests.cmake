# Qt Test programs on the real window, with the offscreen platform.
function(disktest_add_qtest name)
  add_executable(${name} ${ARGN})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  target_link_libraries(${name} PRIVATE gui test_support Qt6::Test disktest_warnings)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

disktest_add_qtest(gui_testform_tests ${CMAKE_CURRENT_LIST_DIR}/TestFormTest.cpp)
disktest_add_qtest(gui_disqueform_tests ${CMAKE_CURRENT_LIST_DIR}/DisqueFormTest.cpp)
disktest_add_qtest(gui_freespace_tests ${CMAKE_CURRENT_LIST_DIR}/FreeSpaceTestTest.cpp)
disktest_add_qtest(gui_folderanalysis_tests ${CMAKE_CURRENT_LIST_DIR}/FolderAnalysisTest.cpp)
target_link_libraries(gui_folderanalysis_tests PRIVATE engine)
disktest_add_qtest(gui_progressbar_tests ${CMAKE_CURRENT_LIST_DIR}/ProgressBarTest.cpp)
disktest_add_qtest(gui_livelabel_tests ${CMAKE_CURRENT_LIST_DIR}/LiveLabelTest.cpp)
disktest_add_qtest(gui_enginethread_tests ${CMAKE_CURRENT_LIST_DIR}/EngineThreadTest.cpp)
disktest_add_qtest(gui_aboutbox_tests ${CMAKE_CURRENT_LIST_DIR}/AboutBoxTest.cpp)
target_link_libraries(gui_aboutbox_tests PRIVATE program_version)
disktest_add_qtest(gui_runcontrols_tests ${CMAKE_CURRENT_LIST_DIR}/RunControlsTest.cpp)
disktest_add_qtest(gui_rememberedchoices_tests ${CMAKE_CURRENT_LIST_DIR}/RememberedChoicesTest.cpp)
# The main window as a screen reader meets it: the real program under Xvfb.
if(NOT WIN32)
  add_test(NAME gui_window_role_tests COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/WindowRoleTest.sh $<TARGET_FILE:disktest>)
  set_tests_properties(gui_window_role_tests PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
  # The window on a real screen: every tool-bar button shown, all of the window in reach at
  # QT_SCALE_FACTOR=2 on 1280x800, the overflow's chevron legible under a dark palette.
  add_test(NAME gui_real_screen_tests COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/RealScreenTest.sh $<TARGET_FILE:disktest>)
  set_tests_properties(gui_real_screen_tests PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 240)
endif()
disktest_add_qtest(gui_theme_tests ${CMAKE_CURRENT_LIST_DIR}/ThemeTest.cpp)
# Qt's French texts come from Qt's translations folder (the Windows package ships them beside the program).
if(NOT WIN32)
  disktest_add_qtest(gui_qt_translation_tests ${CMAKE_CURRENT_LIST_DIR}/QtTranslationTest.cpp)
endif()
disktest_add_qtest(gui_placement_tests ${CMAKE_CURRENT_LIST_DIR}/PlacementTest.cpp)
# The graph of the speeds: its drawing, its window, and the files beside the report.
disktest_add_qtest(gui_speedgraph_tests ${CMAKE_CURRENT_LIST_DIR}/SpeedGraphTest.cpp)
# The surface scan's window, fed by a real child that stands in for the
# command line (and a stand-in pkexec), run as an ordinary user, as the window
# always is: a device the user cannot read then goes through pkexec.
if(NOT WIN32)
  add_executable(gui_surfacescan_tests ${CMAKE_CURRENT_LIST_DIR}/SurfaceScanWindowTest.cpp)
  target_include_directories(gui_surfacescan_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(gui_surfacescan_tests PRIVATE gui test_support Qt6::Test disktest_warnings)
  target_compile_definitions(gui_surfacescan_tests PRIVATE DISKTEST_STANDIN_FOLDER="${CMAKE_CURRENT_LIST_DIR}/surface"
                             DISKTEST_PROGRAM="$<TARGET_FILE:disktest>")
  add_dependencies(gui_surfacescan_tests disktest)
  add_test(NAME gui_surfacescan_tests COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/AsUserWithDevice.sh $<TARGET_FILE:gui_surfacescan_tests>)
  set_tests_properties(gui_surfacescan_tests PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;HOME=/tmp" TIMEOUT 180)
endif()
# The capacity probe's window with the real program as its child (and a
# stand-in pkexec before the real helper), run as an ordinary user, as the
# window always runs, with a device of its own that the user may not use.
if(NOT WIN32)
  add_executable(gui_capacityprobe_tests ${CMAKE_CURRENT_LIST_DIR}/ProbeWindowTest.cpp)
  target_include_directories(gui_capacityprobe_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(gui_capacityprobe_tests PRIVATE gui test_support Qt6::Test disktest_warnings)
  target_compile_definitions(gui_capacityprobe_tests PRIVATE DISKTEST_STANDIN_FOLDER="${CMAKE_CURRENT_LIST_DIR}/surface"
                             DISKTEST_PROGRAM="$<TARGET_FILE:disktest>")
  add_dependencies(gui_capacityprobe_tests disktest disktest-helper)
  add_test(NAME gui_capacityprobe_tests COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/AsUserWithDevice.sh $<TARGET_FILE:gui_capacityprobe_tests>)
  set_tests_properties(gui_capacityprobe_tests PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;HOME=/tmp" TIMEOUT 180)
endif()
# The health window, fed by the real command's answers on the VM bed's disks
# (recorded in health/) and, for a loop device without health data, by the real
# program, its helper and smartctl; run as an ordinary user, as the window always runs.
if(NOT WIN32)
  add_executable(gui_health_tests ${CMAKE_CURRENT_LIST_DIR}/HealthWindowTest.cpp)
  target_include_directories(gui_health_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(gui_health_tests PRIVATE gui test_support Qt6::Test disktest_warnings)
  target_compile_definitions(gui_health_tests PRIVATE DISKTEST_STANDIN_FOLDER="${CMAKE_CURRENT_LIST_DIR}/surface"
                             DISKTEST_HEALTH_RECORDED="${CMAKE_CURRENT_LIST_DIR}/health"
                             DISKTEST_PROGRAM="$<TARGET_FILE:disktest>")
  add_dependencies(gui_health_tests disktest disktest-helper)
  add_test(NAME gui_health_tests COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/AsUserWithDevice.sh $<TARGET_FILE:gui_health_tests>)
  set_tests_properties(gui_health_tests PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;HOME=/tmp" TIMEOUT 180)
endif()
# Windows: disktest-helper started elevated for a disk, its lines through a pipe;
# the real program and its helper, beside the test programs' folder, on the
# disks that scripts/test-windows.sh links for Wine (win32/ElevationSupport.h).
if(WIN32)
  disktest_add_qtest(gui_surfaceelevation_tests ${CMAKE_CURRENT_LIST_DIR}/SurfaceElevationTest.cpp)
  # The capacity probe's helper: a stop closes the pipe, and the helper restores first.
  disktest_add_qtest(gui_probeelevation_tests ${CMAKE_CURRENT_LIST_DIR}/ProbeElevationTest.cpp)
  # The health: the helper asks the smartctl.exe beside it (scripts/test-windows.sh puts one there).
  disktest_add_qtest(gui_healthelevation_tests ${CMAKE_CURRENT_LIST_DIR}/HealthElevationTest.cpp)
  file(RELATIVE_PATH disktest_from_tests ${CMAKE_CURRENT_BINARY_DIR} ${CMAKE_BINARY_DIR})
  foreach(test gui_surfaceelevation_tests gui_probeelevation_tests gui_healthelevation_tests)
    disktest_add_windows_manifest(${test})  # UTF-8 paths, as the program has
    target_compile_definitions(${test} PRIVATE
                               DISKTEST_PROGRAM_FROM_TESTS="${disktest_from_tests}/$<TARGET_FILE_NAME:disktest>"
                               DISKTEST_HELPER_FROM_TESTS="${disktest_from_tests}/$<TARGET_FILE_NAME:disktest-helper>")
    add_dependencies(${test} disktest disktest-helper)
    set_tests_properties(${test} PROPERTIES TIMEOUT 180)
  endforeach()
endif()
# The performance benchmark's window with the real program as its child, on a
# tmpfs drive, a counterfeit drive (faultfs) and a loop device of its own (all
# skip without root).
if(NOT WIN32)
  disktest_add_qtest(gui_performance_tests ${CMAKE_CURRENT_LIST_DIR}/PerformanceWindowTest.cpp)
  target_compile_definitions(gui_performance_tests PRIVATE DISKTEST_PROGRAM="$<TARGET_FILE:disktest>")
  target_link_libraries(gui_performance_tests PRIVATE faultfs_mount)  # a counterfeit drive
  add_dependencies(gui_performance_tests disktest)
  set_tests_properties(gui_performance_tests PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;HOME=/tmp" TIMEOUT 300)
endif()
