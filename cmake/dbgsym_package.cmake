# Run by CPack after it built the package: makes kestrix-dbgsym_<version>_<arch>.ddeb beside it
# from the symbols that split_debug.cmake kept apart, then removes them from the build tree.
set(root ${CPACK_KESTRIX_DBGSYM_ROOT})
if(NOT EXISTS ${root}/build-ids)
  return()
endif()
find_program(DPKG dpkg REQUIRED)
find_program(DPKG_DEB dpkg-deb REQUIRED)
execute_process(COMMAND ${DPKG} --print-architecture OUTPUT_VARIABLE arch OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
file(STRINGS ${root}/build-ids ids)
list(REMOVE_DUPLICATES ids)
list(JOIN ids " " ids)
file(REMOVE ${root}/build-ids)

set(name ${CPACK_PACKAGE_NAME})
set(version ${CPACK_PACKAGE_VERSION})
file(WRITE ${root}/DEBIAN/control
"Package: ${name}-dbgsym
Source: ${name}
Version: ${version}
Architecture: ${arch}
Maintainer: ${CPACK_PACKAGE_CONTACT}
Priority: optional
Section: debug
Depends: ${name} (= ${version})
Description: debug symbols for ${name}
Auto-Built-Package: debug-symbols
Build-Ids: ${ids}
")
set(ddeb ${CPACK_PACKAGE_DIRECTORY}/${name}-dbgsym_${version}_${arch}.ddeb)
execute_process(COMMAND ${DPKG_DEB} --root-owner-group -Zxz --build ${root} ${ddeb}
                OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE_RECURSE ${root})
