# The Debian package, made by CPack's DEB generator from the install rules:
#   cpack --config <build>/CPackConfig.cmake -B build/package
# (`scripts/kelvaro package` does that in the release build and checks the result with lintian).
# What a Debian maintainer's tools would add on top (a stripped program, a compressed manual page,
# the machine-readable copyright file, the Debian changelog) is done to the staged files by
# debian/stage.cmake before they are packed.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelvaro)
set(CPACK_PACKAGE_VENDOR "The Kelvaro developers")
set(CPACK_PACKAGE_CONTACT "Kelvaro developers <developers@kelvaro.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The install rules see /usr as their prefix and the staging folder as DESTDIR, so what they
# write into files (the manual page's paths) is where the package puts them.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX ${CPACK_PACKAGING_INSTALL_PREFIX})
set(CPACK_STRIP_FILES OFF)

set(CPACK_DEBIAN_PACKAGE_NAME kelvaro)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt opens its display plug-ins at run time, where dpkg-shlibdeps cannot see them; without one the
# window cannot open. The German texts of Qt's own buttons come from the translations.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "editor for stick-figure animations
Kelvaro poses a stick figure of eleven bones on a 400 x 400 pixel canvas by
dragging the tips of its bones, builds the animation frame by frame, fills the
gap between two frames with in-between frames and shows earlier frames faded
beneath the current one. It plays the animation in a preview window, saves and
loads project files (.kvr) and exports every frame as a BMP image plus its
mirror image.

From the command line it renders a project to BMP or PNG files or to one
animated GIF without a display. The user interface is German.")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian/stage.cmake)
# What the staging script needs from this build.
set(CPACK_KELVARO_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_KELVARO_RELEASE_DATE ${KELVARO_RELEASE_DATE})
set(CPACK_KELVARO_STRIP ${CMAKE_STRIP})

include(CPack)
