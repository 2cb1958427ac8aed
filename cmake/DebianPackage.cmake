# The Debian package, made by CPack from the install rules (scripts/package.sh):
# dist/disktest_<version>_amd64.deb, its dependencies computed from the binary.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME disktest)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "hard disk, USB stick and memory card tester (French interface)")
set(CPACK_PACKAGE_DESCRIPTION [[Test de disque dur (Hard Disk Test) tells whether a disk, a USB stick or a
memory card can still be trusted with data. Its window, in French, offers
five tests:
 - reading every file under a chosen folder, to list the files that cannot
   be opened or read to their end;
 - filling the free space of a drive with a temporary file, reading it back
   and deleting it, optionally checking every sector to catch a counterfeit
   drive that overwrites its own data;
 - both on one drive;
 - reading every sector of a whole device, a partition or an image file, to
   report the unreadable sectors to the byte;
 - probing in seconds whether a stick or a card really keeps what it claims.
The same tests run from the command line, with a result in JSON if asked.
The analysis and the surface scan write nothing; the free-space test writes
only its temporary file, always deleted. The capacity probe writes to the
device at a few hundred places: it first saves their content in a journal on
another drive, then puts it back and checks it, and an interrupted probe is
restored from its journal.]])

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Beside the libraries found in the binary: Qt's French texts, for its own dialogs.
set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-translations-l10n)
# The window starts the surface scan, the probe and the restore as root through pkexec; without it,
# it says how to run them in a terminal.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS pkexec)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${DISKTEST_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
