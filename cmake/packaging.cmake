# The Debian package (`make package`): brisko_<version>_<architecture>.deb, installed under /usr, its
# Depends worked out from the shared libraries the program links (dpkg-shlibdeps).
# The copyright and changelog files Debian policy asks for go with it (not into `make install`).
set(deb_doc_dir ${CMAKE_CURRENT_BINARY_DIR}/deb-doc)
file(MAKE_DIRECTORY ${deb_doc_dir})
file(COPY_FILE ${CMAKE_SOURCE_DIR}/cmake/debian-copyright ${deb_doc_dir}/copyright)
set(brisko_deb_date "Sat, 12 Dec 2026 12:00:00 +0000")  # the release date in the metainfo
configure_file(${CMAKE_SOURCE_DIR}/cmake/debian-changelog.in ${deb_doc_dir}/changelog
               @ONLY)
add_custom_command(OUTPUT ${deb_doc_dir}/changelog.gz
                   COMMAND gzip -n -9 -f -k ${deb_doc_dir}/changelog
                   DEPENDS ${deb_doc_dir}/changelog)
# Built by `make package` only, not by the default build.
add_custom_target(brisko_deb_doc DEPENDS ${deb_doc_dir}/changelog.gz)
install(FILES ${deb_doc_dir}/copyright ${deb_doc_dir}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/brisko COMPONENT deb_doc EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brisko)
set(CPACK_PACKAGE_VENDOR "The Brisko developers")
set(CPACK_PACKAGE_CONTACT "The Brisko developers <brisko@brisko.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "clean a list of e-mail addresses")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Everything `make install` installs, plus the package's copyright and changelog.
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${CMAKE_BINARY_DIR};brisko;Unspecified;/;${CMAKE_BINARY_DIR};brisko;deb_doc;/")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION mail)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://brisko.example.org/)
# The long description; CPack puts the summary above it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Brisko is a desktop program that cleans a plain-text list of e-mail
addresses. Load a list file, remove duplicates, addresses holding unwanted
keywords and badly formed addresses, sort the list in any order, and save
the addresses that are left, one per line. The command brisko-clean runs the
same steps from scripts and pipelines, and lists the removed addresses with
the reason for each.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# brisko_<version>_<architecture>.deb, the architecture from dpkg (amd64 here).
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
include(CPack)
