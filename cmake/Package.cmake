# `cpack` packages what `cmake --install` places: a Debian package on Linux, a zip on Windows.

set(CPACK_PACKAGE_NAME altavan)
set(CPACK_PACKAGE_VENDOR "altavan developers")
# The Debian package's Maintainer, a name and a mail address; a distributor sets their own.
set(ALTAVAN_PACKAGE_MAINTAINER "altavan developers <altavan@example.org>" CACHE STRING
    "Maintainer of the Debian package: Name <address>")
set(CPACK_PACKAGE_CONTACT "${ALTAVAN_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# Lines of the long description as the Debian package shows them (lintian wants at most 80
# columns with the leading space); an empty line separates the paragraphs.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "A Russian-language desktop demonstration and small numerical experiment: from"
  "the temperature, the particle radius, the viscosity of the medium and the"
  "registration interval it derives the mean displacement of a suspended particle"
  "and walks a drawn particle in random steps, with its trajectory, a move counter"
  "and a table of the step lengths that can be saved as an RTF file. The menu"
  "opens reference documents on viscosity and on the physics of the motion."
  ""
  "The lab program, altavan-lab, walks many particles on the same model and"
  "estimates the diffusion coefficient, Boltzmann's constant and Avogadro's number"
  "with their uncertainty, from its own particles or from a table that the"
  "simulation saved.")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CHECKSUM SHA256)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ALTAVAN_PACKAGE_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION science)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Depends comes from the libraries both programs are linked with (dpkg-shlibdeps, from
  # dpkg-dev), whatever Qt modules they use.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # xdg-open hands the reference documents to their applications; Liberation Serif stands in
  # for Times New Roman, the face of every text of the windows; Qt's own texts (the file dialog,
  # the boxes' menus) come in Russian from qt6-translations-l10n, English without it.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, fonts-liberation, qt6-translations-l10n")
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libreoffice-writer, libreoffice-calc")
endif()

include(CPack)
