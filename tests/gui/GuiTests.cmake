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
target_link_libraries(gui_folderanalysis_tests PRIVATE filecount)
