# Run by CPack once the .deb's files are installed into its staging folder, before it packs them.
# The package holds no time but the commit's (SOURCE_DATE_EPOCH: CPack dates the archive members by
# it, not the files) and no mode taken from the builder's umask, so that two builds of one commit
# give the same .deb. Without SOURCE_DATE_EPOCH the files keep their build times.
execute_process(
    COMMAND find "${CPACK_TEMPORARY_INSTALL_DIRECTORY}" -type d -exec chmod 755 {} +
    COMMAND_ERROR_IS_FATAL ANY)
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    return()
endif()
execute_process(
    COMMAND find "${CPACK_TEMPORARY_INSTALL_DIRECTORY}" -exec touch -h -d "@$ENV{SOURCE_DATE_EPOCH}" {} +
    COMMAND_ERROR_IS_FATAL ANY)
