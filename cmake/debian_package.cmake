# The Debian package of what the install rules put under the prefix (cpack -G DEB in the build
# folder). Its Depends are computed by dpkg-shlibdeps from the libraries the program links.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velkey)
set(CPACK_PACKAGE_VENDOR "Velkey")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "chroma-key editor for still photographs")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Velkey keys still photographs shot in front of a green or blue backing: it turns the backing "
  "transparent, removes its colour spill from the subject, lays the subject over a colour or a "
  "backdrop picture, and writes the result in the same file type, bit depth and metadata.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(VELKEY_PACKAGE_MAINTAINER "Velkey developers <velkey@localhost>"
  CACHE STRING "Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VELKEY_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
include(CPack)
