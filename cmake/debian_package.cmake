# The Debian package of what the install rules put under the prefix (cpack -G DEB in the build
# folder). Its Depends are computed by dpkg-shlibdeps from the libraries the program links.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velkey)
set(CPACK_PACKAGE_VENDOR "Velkey")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "chroma-key editor for still photographs")
# One line each, under 80 columns; an empty line starts a paragraph.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Velkey keys still photographs shot in front of a green or blue backing: it\n"
  "turns the backing transparent, removes its colour spill from the subject,\n"
  "lays the subject over a colour or a backdrop picture, and writes the result\n"
  "in the same file type, bit depth and metadata.\n"
  "\n"
  "The editing window (velkey edit) keys pictures by eye, with tools that pick\n"
  "the backing and clean the matte where it is painted; velkey key keys a whole\n"
  "shoot without a window, with the parameters the window stored or a preset.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(VELKEY_PACKAGE_MAINTAINER "Velkey developers <velkey@localhost>"
  CACHE STRING "Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VELKEY_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
include(CPack)

# The documentation folder a Debian package must have: the copyright notices of the program and
# of the code built into it, and the changelog, compressed as Debian asks. The changelog's
# newest entry names the project's version.
set(VELKEY_CHANGELOG_SOURCE ${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in)
file(STRINGS ${VELKEY_CHANGELOG_SOURCE} VELKEY_CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT VELKEY_CHANGELOG_TOP MATCHES "^velkey \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "${VELKEY_CHANGELOG_SOURCE}: the newest entry is not for version "
    "${PROJECT_VERSION}: add one")
endif()
configure_file(${VELKEY_CHANGELOG_SOURCE} ${PROJECT_BINARY_DIR}/changelog @ONLY)
add_custom_command(OUTPUT changelog.gz
  COMMAND gzip -n -9 -c ${PROJECT_BINARY_DIR}/changelog > changelog.gz
  DEPENDS ${PROJECT_BINARY_DIR}/changelog)
add_custom_target(velkey_package_docs ALL DEPENDS changelog.gz)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${PROJECT_BINARY_DIR}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/velkey)
