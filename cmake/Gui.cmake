# The Qt program: the main window (shell), the free-space test and the folder
# test with their dialogs, the tools that plug into the window (the speed
# graph, the surface scan, the capacity probe, the performance benchmark, what
# the device tools share) and their registration, in one library that the
# program and the GUI tests link.
set(DISKTEST_SRC ${PROJECT_SOURCE_DIR}/src)

add_library(gui STATIC
  ${DISKTEST_SRC}/shell/AboutBox.cpp
  ${DISKTEST_SRC}/shell/ActionBarColour.cpp
  ${DISKTEST_SRC}/widgets/Palette.cpp
  ${DISKTEST_SRC}/shell/Bevel.cpp
  ${DISKTEST_SRC}/shell/EngineThread.cpp
  ${DISKTEST_SRC}/shell/ImageList.cpp
  ${DISKTEST_SRC}/shell/LineCopy.cpp
  ${DISKTEST_SRC}/shell/LiveLabel.cpp
  ${DISKTEST_SRC}/shell/ProgramSettings.cpp
  ${DISKTEST_SRC}/shell/ProgramWindows.cpp
  ${DISKTEST_SRC}/shell/ProgressBar.cpp
  ${DISKTEST_SRC}/shell/QtTranslations.cpp
  ${DISKTEST_SRC}/shell/ReportSave.cpp
  ${DISKTEST_SRC}/shell/ReportText.cpp
  ${DISKTEST_SRC}/shell/RunControls.cpp
  ${DISKTEST_SRC}/shell/SpeedChart.cpp
  ${DISKTEST_SRC}/shell/RunLog.cpp
  ${DISKTEST_SRC}/shell/StatusBar.cpp
  ${DISKTEST_SRC}/shell/StopSignalWatcher.cpp
  ${DISKTEST_SRC}/shell/TestForm.cpp
  ${DISKTEST_SRC}/shell/Throughput.cpp
  ${DISKTEST_SRC}/shell/VolumeFacts.cpp
  ${DISKTEST_SRC}/shell/WindowAccessibility.cpp
  ${DISKTEST_SRC}/shell/WindowPlacement.cpp
  ${DISKTEST_SRC}/shell/DisqueForm.cpp
  ${DISKTEST_SRC}/shell/DriveList.cpp
  ${DISKTEST_SRC}/freespacetest/FreeSpaceTest.cpp
  ${DISKTEST_SRC}/foldertest/DossierForm.cpp
  ${DISKTEST_SRC}/foldertest/FolderAnalysis.cpp
  ${DISKTEST_SRC}/devicetools/CellMap.cpp
  ${DISKTEST_SRC}/devicetools/DeviceDialog.cpp
  ${DISKTEST_SRC}/devicetools/DeviceRunEnd.cpp
  ${DISKTEST_SRC}/devicetools/DeviceRunner.cpp
  ${DISKTEST_SRC}/devicetools/HealthLine.cpp
  ${DISKTEST_SRC}/devicetools/HealthRecord.cpp
  ${DISKTEST_SRC}/speedgraph/SpeedFiles.cpp
  ${DISKTEST_SRC}/speedgraph/SpeedGraphTool.cpp
  ${DISKTEST_SRC}/speedgraph/SpeedGraphWindow.cpp
  ${DISKTEST_SRC}/capacityprobe/CapacityProbeTool.cpp
  ${DISKTEST_SRC}/capacityprobe/InterruptedProbes.cpp
  ${DISKTEST_SRC}/capacityprobe/ProbeCells.cpp
  ${DISKTEST_SRC}/capacityprobe/ProbeEvent.cpp
  ${DISKTEST_SRC}/capacityprobe/ProbeMap.cpp
  ${DISKTEST_SRC}/capacityprobe/ProbeReport.cpp
  ${DISKTEST_SRC}/capacityprobe/ProbeWindow.cpp
  ${DISKTEST_SRC}/performance/PerformanceEvent.cpp
  ${DISKTEST_SRC}/performance/PerformanceGrid.cpp
  ${DISKTEST_SRC}/performance/PerformanceReport.cpp
  ${DISKTEST_SRC}/performance/PerformanceTool.cpp
  ${DISKTEST_SRC}/performance/PerformanceWindow.cpp
  ${DISKTEST_SRC}/surfacescan/SurfaceCells.cpp
  ${DISKTEST_SRC}/surfacescan/SurfaceEvent.cpp
  ${DISKTEST_SRC}/surfacescan/SurfaceMap.cpp
  ${DISKTEST_SRC}/surfacescan/SurfaceReport.cpp
  ${DISKTEST_SRC}/surfacescan/SurfaceScanTool.cpp
  ${DISKTEST_SRC}/surfacescan/SurfaceScanWindow.cpp
  ${DISKTEST_SRC}/health/HealthReport.cpp
  ${DISKTEST_SRC}/health/HealthTool.cpp
  ${DISKTEST_SRC}/health/HealthWindow.cpp
  ${DISKTEST_SRC}/startup/RegisterTools.cpp)

if(WIN32)
  target_sources(gui PRIVATE ${DISKTEST_SRC}/devicetools/ElevatedScan.cpp)  # the scan started elevated
endif()
target_include_directories(gui PUBLIC ${DISKTEST_SRC})
target_link_libraries(gui PUBLIC Qt6::Widgets engine utils platform PRIVATE disktest_warnings)

add_executable(disktest ${DISKTEST_SRC}/startup/main.cpp)
target_link_libraries(disktest PRIVATE gui cli disktest_warnings)
if(WIN32)
  set_target_properties(disktest PROPERTIES WIN32_EXECUTABLE ON)
  disktest_add_windows_manifest(disktest)  # UTF-8 code page, common controls 6
endif()

include(${CMAKE_CURRENT_LIST_DIR}/Desktop.cmake)  # the icon, the install rules, the package
