# The Debian packages of what the install rules put under the prefix (cpack -G DEB in the build
# folder), one per install component: velkey (the program), and gimp-plugin-velkey (the GIMP
# plug-in, where it is built), so that installing velkey does not bring GIMP's libraries. Their
# Depends are computed by dpkg-shlibdeps from the libraries each links.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velkey)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_PACKAGE_VENDOR "Velkey")
# Each package's description: its summary line, then lines under 80 columns; an empty line
# starts a paragraph. (No CPACK_PACKAGE_DESCRIPTION_SUMMARY: CPack would put that one summary
# above both.)
string(CONCAT CPACK_DEBIAN_VELKEY_DESCRIPTION
  "chroma-key editor for still photographs\n"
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
set(CPACK_DEBIAN_VELKEY_PACKAGE_NAME velkey)
set(CPACK_DEBIAN_GIMP_PACKAGE_NAME gimp-plugin-velkey)
# The plug-in runs the velkey of the same version.
set(CPACK_DEBIAN_GIMP_PACKAGE_DEPENDS "velkey (= ${PROJECT_VERSION}), gimp (>= 2.10)")
string(CONCAT CPACK_DEBIAN_GIMP_DESCRIPTION
  "Velkey chroma key as a GIMP plug-in\n"
  "Velkey's chroma key as a GIMP 2.10 filter (Filters > Velkey > Chroma Key...):\n"
  "the layer is keyed in the Velkey editing window, or from a script with a\n"
  "preset, and given back to GIMP in one undo step.")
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
if(TARGET velkey_gimp)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${PROJECT_BINARY_DIR}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/gimp-plugin-velkey COMPONENT gimp)
endif()
