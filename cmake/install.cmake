# What `make install` puts under the prefix, and the Debian package made from the same rules.
include(GNUInstallDirs)

install(TARGETS kestrix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES packaging/kestrix.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES packaging/kestrix.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME kestrix)

if(KESTRIX_GUI)
  # The program looks for its window in ../libexec/kestrix beside its own folder: a private
  # module of this program, no library for others (and so nothing for the linker's cache).
  install(TARGETS kestrix-window LIBRARY DESTINATION libexec/kestrix)
  install(FILES packaging/kestrix.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

  # The application icon, rendered from the logo's source at build time.
  set(logo_svg ${PROJECT_SOURCE_DIR}/ui/img/kestrix-logo.svg)
  find_program(RSVG_CONVERT rsvg-convert)
  if(EXISTS ${logo_svg} AND RSVG_CONVERT)
    set(icon_pngs "")
    foreach(size 16 24 32 48 64 128 256)
      set(png ${PROJECT_BINARY_DIR}/icons/${size}/kestrix.png)
      add_custom_command(OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/icons/${size}
        COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${logo_svg}
        DEPENDS ${logo_svg} VERBATIM)
      list(APPEND icon_pngs ${png})
      install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
    endforeach()
    add_custom_target(icons ALL DEPENDS ${icon_pngs})
    install(FILES ${logo_svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME kestrix.svg)
  endif()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Check NORLITH files for known security issues")
set(CPACK_PACKAGE_VENDOR "Kestrix Guard")
set(CPACK_PACKAGE_CONTACT "Kestrix Guard developers <dev@kestrix.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The runtime dependencies come from the libraries the binary links, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
include(CPack)
