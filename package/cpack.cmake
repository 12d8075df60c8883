# The Debian package (CPack's DEB generator): what `scripts/package` builds from a release tree.
set(KOLVENTA_PACKAGE_MAINTAINER "KOLVENTA project team <kolventa@example.org>"
    CACHE STRING "The Maintainer field of the Debian package: name <address>")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kolventa)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${KOLVENTA_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "equation of the circle solved by five one-step methods")
set(CPACK_PACKAGE_DESCRIPTION
    "KOLVENTA shows what happens when the differential equation of the circle,
x' = -Omega*y, y' = Omega*x, is solved with a constant step by explicit Euler,
Euler-Cauchy, a stable modification of Euler-Cauchy, implicit Euler and the
trapezoidal rule. The solution is drawn step by step in the phase plane beside
its radius and its error against the exact solution. The program was made for
the lecture room; all its texts are Polish.
.
It runs in a window, in a terminal (text, and sixel or block graphics), or
headless from a key script, and prints the graphics screen to an ESC/P printer.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION math)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# The libraries the program and any module beside it link are found by dpkg-shlibdeps and added after
# these. SDL2 is named here: the window display opens it only when it starts, so no link shows it. 2.0.18
# is the oldest SDL2 with every function the window display looks up (SDL_GetTicks64 came with it).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(KOLVENTA_SDL_DEPENDENCY "libsdl2-2.0-0 (>= 2.0.18)")
set(CPACK_DEBIAN_PACKAGE_DEPENDS ${KOLVENTA_SDL_DEPENDENCY})
# --printer lp and lp:QUEUE hand prints to the spooler through lp and lpstat.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS cups-client)

include(CPack)
