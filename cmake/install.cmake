# What `make install` puts under the prefix, and the Debian package made from the same rules.
include(GNUInstallDirs)

install(TARGETS kestrix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
set(KESTRIX_DBGSYM_ROOT ${PROJECT_BINARY_DIR}/dbgsym)
# A stripped install (the package's) keeps each binary's symbols apart, for kestrix-dbgsym.
function(kestrix_keep_symbols target installed)
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \${CMAKE_COMMAND} -DBINARY=$<TARGET_FILE:${target}>
      \"-DINSTALLED=\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${installed}\" -DDBGSYM_ROOT=${KESTRIX_DBGSYM_ROOT}
      -P ${PROJECT_SOURCE_DIR}/cmake/split_debug.cmake COMMAND_ERROR_IS_FATAL ANY)
  endif()")
endfunction()
kestrix_keep_symbols(kestrix ${CMAKE_INSTALL_BINDIR}/kestrix)

# Debian keeps man pages and changelogs compressed, without a time stamp in the gzip header so
# that two builds of one source give the same bytes.
find_program(GZIP gzip REQUIRED)
set(compressed "")
foreach(pair "packaging/kestrix.1|kestrix.1.gz" "packaging/changelog|changelog.gz")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 from)
  list(GET pair 1 to)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/doc/${to}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/doc
    COMMAND ${GZIP} -9nc ${PROJECT_SOURCE_DIR}/${from} > ${PROJECT_BINARY_DIR}/doc/${to}
    DEPENDS ${PROJECT_SOURCE_DIR}/${from} VERBATIM)
  list(APPEND compressed ${PROJECT_BINARY_DIR}/doc/${to})
endforeach()
add_custom_target(compressed_docs ALL DEPENDS ${compressed})
install(FILES ${PROJECT_BINARY_DIR}/doc/kestrix.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_BINARY_DIR}/doc/changelog.gz packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES packaging/kestrix.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME kestrix)

if(KESTRIX_GUI)
  # The program looks for its window in ../libexec/kestrix beside its own folder: a private
  # module of this program, no library for others (and so nothing for the linker's cache).
  install(TARGETS kestrix-window LIBRARY DESTINATION libexec/kestrix)
  kestrix_keep_symbols(kestrix-window libexec/kestrix/kestrix-window.so)
  # Named for the application's identifier, as the desktop matches windows and notifications to
  # entries by it. The MIME package takes effect through shared-mime-info's and
  # desktop-file-utils' triggers: the Debian package runs no script of its own.
  install(FILES packaging/org.kestrix.Guard.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES packaging/org.kestrix.Guard.mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
          RENAME org.kestrix.Guard.xml)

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
set(CPACK_PACKAGE_DESCRIPTION "Kestrix Guard checks the project and data files of the NORLITH
product family before anybody opens them. It reads their ZIP containers
field by field and looks for entry names that escape the extraction
folder, directories and local headers that disagree, hidden entries,
nested containers and compression layers, foreign formats and encoded
payloads, and gives every file one of four statuses.

The kestrix command checks a folder or a file and writes a text or CSV
report; its exit code tells the worst status found. Without arguments
it opens a desktop window that checks the folders and files picked in
it, opened from the file manager or dropped on it.")
set(CPACK_PACKAGE_VENDOR "Kestrix Guard")
set(CPACK_PACKAGE_CONTACT "Kestrix Guard developers <dev@kestrix.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The runtime dependencies come from the libraries the binary links, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The package ships stripped binaries; their debug symbols go into kestrix-dbgsym, as Debian's
# own packages do it.
set(CPACK_STRIP_FILES ON)
set(CPACK_KESTRIX_DBGSYM_ROOT ${KESTRIX_DBGSYM_ROOT})
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/dbgsym_package.cmake)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
include(CPack)
