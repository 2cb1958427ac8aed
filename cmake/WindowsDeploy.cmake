# The Windows package: disktest.exe and what it needs beside it to start from
# any folder (the Qt DLLs, the platform and style plugins, Qt's French texts,
# the compiler's runtime DLLs on MinGW) with the licence notices. `cmake --install` lays it
# out; scripts/package-windows.sh zips it as disktest-<version>-windows-x64.zip.

# disktest-helper.exe beside the program, where the window looks for it: what it starts
# elevated for a disk the user may not read.
install(TARGETS disktest disktest-helper RUNTIME DESTINATION .)

# Qt looks for its plugins in platforms\ and styles\ beside the program.
foreach(module Core Gui Widgets)
  install(FILES $<TARGET_FILE:Qt6::${module}> DESTINATION .)
endforeach()
install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> DESTINATION platforms)
install(FILES $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin> DESTINATION styles)

# Qt's French texts, for its own dialogs: the program loads them from
# translations\ beside it. The kit's own, or else Debian's qt6-translations-l10n
# of the same Qt version (a .qm file is the same on every system).
find_file(DISKTEST_QTBASE_FR_QM qtbase_fr.qm
          PATHS ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_TRANSLATIONS} /usr/share/qt6/translations
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(DISKTEST_QTBASE_FR_QM)
  install(FILES ${DISKTEST_QTBASE_FR_QM} DESTINATION translations)
else()
  message(WARNING "qtbase_fr.qm was found neither in the Qt kit nor in /usr/share/qt6/translations: "
                  "Qt's own dialogs will be in English")
endif()

# MinGW: the C++ runtime that the program and the Qt DLLs share, stripped of
# its debugging symbols (Debian's libstdc++-6.dll is 24 MB with them, 2 MB without).
if(MINGW)
  set(runtime_dlls)
  foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                    OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${found}" OR NOT EXISTS "${found}")
      message(FATAL_ERROR "The compiler's runtime DLL ${dll} was not found")
    endif()
    file(REAL_PATH "${found}" found)
    list(APPEND runtime_dlls "${found}")
  endforeach()
  install(FILES ${runtime_dlls} DESTINATION .)
  install(CODE "
    foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded \"\${CMAKE_INSTALL_PREFIX}/\${dll}\"
                      COMMAND_ERROR_IS_FATAL ANY)
    endforeach()")
endif()

# The program's licence, Qt's (the LGPL builds on the GPL, the program's own),
# and what the package holds of other projects.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION licences RENAME disktest.txt)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION licences RENAME GPL-3.0.txt)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/windows/LGPL-3.0.txt ${CMAKE_CURRENT_LIST_DIR}/windows/THIRD-PARTY.txt
        DESTINATION licences)
