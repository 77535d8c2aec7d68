# Read by cpack (CPACK_PROJECT_CONFIG_FILE) before it builds the package:
# the package's time stamps (every file's and folder's time, the tar and ar
# headers, the gzip headers) are SOURCE_DATE_EPOCH. Unless the caller gives
# one, it is the time of the last commit, or outside a git checkout the
# time of the changelog's latest entry, so that one commit gives one package.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(
    COMMAND git -C "${CPACK_QUENVORA_SOURCE_DIR}" log -1 --format=%ct
    OUTPUT_VARIABLE epoch
    OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_QUIET
    RESULT_VARIABLE git_failed)
  if(git_failed OR epoch STREQUAL "")
    execute_process(
      COMMAND dpkg-parsechangelog -l "${CPACK_QUENVORA_SOURCE_DIR}/packaging/debian/changelog" -S Timestamp
      OUTPUT_VARIABLE epoch
      OUTPUT_STRIP_TRAILING_WHITESPACE
      COMMAND_ERROR_IS_FATAL ANY)
  endif()
  set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
endif()
