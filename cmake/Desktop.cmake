# How the program meets the desktop: its icon, built into the program too; the
# files a desktop reads (menu entry, AppStream metadata, manual page); the
# install rules that put each where the desktop looks for it; the Debian package.
include(GNUInstallDirs)

set(DISKTEST_DATA ${PROJECT_SOURCE_DIR}/data)
# The day PROJECT_VERSION was released: in the metadata, the manual page and the
# package's changelog. Change it with the version.
set(DISKTEST_RELEASE_DATE 2026-12-15)
# Software centres take a screenshot from the web only; without an address the metadata names none
# (an address that does not answer fails the validators).
set(DISKTEST_SCREENSHOT_ADDRESS "" CACHE STRING "Web address of docs/screenshot-main.png, shown by software centres")
set(DISKTEST_MAINTAINER "disktest maintainers <disktest@example.org>" CACHE STRING
    "Maintainer of the Debian package: name <address>")

# The icon at every size, in the icon theme's layout, so that QIcon::fromTheme
# finds it in the resources when the program is not installed.
set(program_icon_files)
foreach(size 16 32 48 64 128 256)
  list(APPEND program_icon_files ${DISKTEST_DATA}/icons/hicolor/${size}x${size}/apps/disktest.png)
endforeach()
qt_add_resources(gui program_icon PREFIX / BASE ${DISKTEST_DATA} FILES ${program_icon_files})
target_link_libraries(gui PRIVATE program_version)

if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
  return()
endif()

# The texts that carry the version and the release date.
set(generated ${CMAKE_BINARY_DIR}/generated)
set(DISKTEST_SCREENSHOTS "")
if(DISKTEST_SCREENSHOT_ADDRESS)
  string(CONCAT DISKTEST_SCREENSHOTS
         "  <screenshots>\n"
         "    <screenshot type=\"default\">\n"
         "      <caption>The main window after a successful free-space test</caption>\n"
         "      <caption xml:lang=\"fr\">La fenêtre principale après un test de l'espace libre réussi</caption>\n"
         "      <image>${DISKTEST_SCREENSHOT_ADDRESS}</image>\n"
         "    </screenshot>\n"
         "  </screenshots>\n")
endif()
configure_file(${DISKTEST_DATA}/${DISKTEST_APP_ID}.metainfo.xml.in ${generated}/${DISKTEST_APP_ID}.metainfo.xml @ONLY)
# The manual page in English, and in French where the reader's language is French.
configure_file(${DISKTEST_DATA}/disktest.1.in ${generated}/disktest.1 @ONLY)
configure_file(${DISKTEST_DATA}/disktest.fr.1.in ${generated}/disktest.fr.1 @ONLY)

execute_process(COMMAND date -R -u -d ${DISKTEST_RELEASE_DATE}
                OUTPUT_VARIABLE DISKTEST_CHANGELOG_DATE OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
configure_file(${DISKTEST_DATA}/debian/changelog.in ${generated}/changelog @ONLY)
# Manual pages and changelogs are installed compressed; -n keeps the archive
# free of the build's time, so that two builds give the same package.
foreach(text disktest.1 disktest.fr.1 changelog)
  execute_process(COMMAND gzip -9 -n -c ${generated}/${text} OUTPUT_FILE ${generated}/${text}.gz
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()

install(TARGETS disktest RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# What pkexec runs as root for the window: not on the PATH, where the polkit actions name it.
install(TARGETS disktest-helper RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/disktest)
install(FILES ${DISKTEST_DATA}/${DISKTEST_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(DIRECTORY ${DISKTEST_DATA}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES ${generated}/${DISKTEST_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# The polkit actions through which the window starts the helper as root. They name the
# installed helper, so they are written when installing: the package installs under /usr whatever
# prefix the build was configured with.
install(CODE "
  set(DISKTEST_APP_ID ${DISKTEST_APP_ID})
  set(DISKTEST_INSTALLED_HELPER \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBEXECDIR}/disktest/disktest-helper\")
  configure_file(\"${DISKTEST_DATA}/${DISKTEST_APP_ID}.policy.in\" \"${generated}/${DISKTEST_APP_ID}.policy\" @ONLY)
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/polkit-1/actions\" TYPE FILE
       FILES \"${generated}/${DISKTEST_APP_ID}.policy\")")
install(FILES ${generated}/disktest.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${generated}/disktest.fr.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/fr/man1 RENAME disktest.1.gz)
install(FILES ${DISKTEST_DATA}/debian/copyright ${generated}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

include(${CMAKE_CURRENT_LIST_DIR}/DebianPackage.cmake)
