# The Debian package of the program: `cpack` in a build folder makes
# mivo-organizer_<version>_<arch>.deb from what `cmake --install` puts in place (the program,
# the wmk tool, the desktop entry, the icons and the manual pages). Its dependencies are
# computed from the libraries the binaries load.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mivo-organizer)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Mivo Organizer developers")
set(CPACK_PACKAGE_CONTACT "Mivo Organizer developers <mivo@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keep the accounts you hold at companies")
set(CPACK_PACKAGE_DESCRIPTION
    "Mivo Organizer keeps one record per account you hold at a company: the company, its\n"
    "rates, your user id and password, your referral URL and received checks. Browse them\n"
    "sorted by any of six keys, edit them through a form, share the file between several\n"
    "machines and print them with a preview. The wmk tool checks, exports, imports and\n"
    "salvages the record files.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
# The Qt platform plugins are loaded at run time, so no library link names them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core")
include(CPack)
