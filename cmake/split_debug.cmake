# Run by the install rules when installing with --strip (as the Debian package does): keeps the
# symbols of the build tree's BINARY apart, in a file named for its build id under DBGSYM_ROOT,
# as Debian's -dbgsym packages hold them, and links the stripped INSTALLED copy to that file so
# that a debugger finds it.
find_program(READELF readelf REQUIRED)
find_program(OBJCOPY objcopy REQUIRED)

execute_process(COMMAND ${READELF} -n ${BINARY} OUTPUT_VARIABLE notes COMMAND_ERROR_IS_FATAL ANY)
if(NOT notes MATCHES "Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)")
  message(FATAL_ERROR "${BINARY} has no build id to name its symbols by")
endif()
set(debug_file ${DBGSYM_ROOT}/usr/lib/debug/.build-id/${CMAKE_MATCH_1}/${CMAKE_MATCH_2}.debug)
get_filename_component(debug_dir ${debug_file} DIRECTORY)
file(MAKE_DIRECTORY ${debug_dir})
execute_process(COMMAND ${OBJCOPY} --only-keep-debug --compress-debug-sections ${BINARY} ${debug_file}
                COMMAND_ERROR_IS_FATAL ANY)
file(CHMOD ${debug_file} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
# What Debian's own stripping takes out besides the symbols.
execute_process(COMMAND ${OBJCOPY} --remove-section=.comment --remove-section=.note
                        --add-gnu-debuglink=${debug_file} ${INSTALLED}
                COMMAND_ERROR_IS_FATAL ANY)
file(APPEND ${DBGSYM_ROOT}/build-ids "${CMAKE_MATCH_1}${CMAKE_MATCH_2}\n")
