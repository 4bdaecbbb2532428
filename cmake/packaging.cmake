# The Debian packages (`make package`), installed under /usr, their Depends worked out from
# the shared libraries the programs link (dpkg-shlibdeps):
# - brisko-clean_<version>_<architecture>.deb: brisko-clean and its manual page, no Qt, for
#   machines with no display;
# - brisko_<version>_<architecture>.deb: the window, its menu entry, icons, metainfo and manual
#   page; it depends on brisko-clean of the same version;
# - python3-brisko_<version>_<architecture>.deb: the Python module (import brisko), built
#   with BRISKO_PYTHON=ON.
# The copyright and changelog files Debian policy asks for go with each (not into
# `make install`).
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
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/brisko COMPONENT desktop_doc EXCLUDE_FROM_ALL)
install(FILES ${deb_doc_dir}/copyright ${deb_doc_dir}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/brisko-clean COMPONENT cli_doc EXCLUDE_FROM_ALL)
install(FILES ${deb_doc_dir}/copyright ${deb_doc_dir}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/python3-brisko COMPONENT python_doc
        EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brisko)
set(CPACK_PACKAGE_VENDOR "The Brisko developers")
set(CPACK_PACKAGE_CONTACT "The Brisko developers <brisko@brisko.example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Everything `make install` installs, plus each package's copyright and changelog, in two
# packages, one per group of components.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
set(CPACK_COMPONENTS_ALL desktop desktop_doc cli cli_doc)
if(BRISKO_PYTHON)
  list(APPEND CPACK_COMPONENTS_ALL python python_doc)
endif()
set(CPACK_COMPONENT_PYTHON_GROUP python)
set(CPACK_COMPONENT_PYTHON_DOC_GROUP python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-brisko)
# The module is built for the system's Python (3.11 on Debian 12); brisko.dask needs Dask's
# distributed scheduler, which the rest of the module does not.
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3 (>= 3.11), python3 (<< 3.12)")
set(CPACK_DEBIAN_PYTHON_PACKAGE_RECOMMENDS "publicsuffix, python3-distributed, python3-pandas")
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_DESCRIPTION "clean lists of e-mail addresses from Python
The Python module brisko runs the steps of brisko-clean (duplicates, keyword
filters, validation by the classic rules or today's standards, domain checks
and the sort) over a list, a NumPy array or a pandas Series of addresses,
and gives each address its verdict and reason, as brisko-clean decides.")
set(CPACK_COMPONENT_DESKTOP_GROUP desktop)
set(CPACK_COMPONENT_DESKTOP_DOC_GROUP desktop)
set(CPACK_COMPONENT_CLI_GROUP cli)
set(CPACK_COMPONENT_CLI_DOC_GROUP cli)
set(CPACK_DEBIAN_DESKTOP_PACKAGE_NAME brisko)
set(CPACK_DEBIAN_CLI_PACKAGE_NAME brisko-clean)
set(CPACK_DEBIAN_DESKTOP_PACKAGE_DEPENDS "brisko-clean (= ${PROJECT_VERSION})")
# Today's validation reads the system's public suffix list, else libpsl's built-in one.
set(CPACK_DEBIAN_CLI_PACKAGE_RECOMMENDS publicsuffix)
set(CPACK_DEBIAN_DESKTOP_PACKAGE_RECOMMENDS publicsuffix)
set(CPACK_DEBIAN_DESKTOP_PACKAGE_SECTION mail)
set(CPACK_DEBIAN_CLI_PACKAGE_SECTION mail)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION mail)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://brisko.example.org/)
# Each package's description: its first line is the synopsis.
set(CPACK_DEBIAN_DESKTOP_DESCRIPTION "clean a list of e-mail addresses
Brisko is a desktop program that cleans a plain-text list of e-mail
addresses. Load a list file, remove duplicates, addresses holding unwanted
keywords and badly formed addresses, sort the list in any order, and save
the addresses that are left, one per line. The command brisko-clean, in its
own package, runs the same steps from scripts and pipelines.")
set(CPACK_DEBIAN_CLI_DESCRIPTION "clean a list of e-mail addresses from the command line
brisko-clean removes duplicates, addresses holding unwanted keywords and
badly formed addresses from a plain-text list of e-mail addresses, sorts it,
and writes the addresses that are left, one per line, as the Brisko window
does. It lists the removed addresses with the reason for each, reads and
writes pipes, and needs no display.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# <package>_<version>_<architecture>.deb, the architecture from dpkg (amd64 here).
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
include(CPack)
