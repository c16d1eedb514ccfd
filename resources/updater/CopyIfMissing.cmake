# cmake -DSOURCE=... -DDESTINATION=... -P CopyIfMissing.cmake
# Copies SOURCE to DESTINATION only when DESTINATION does not exist, so a
# rebuild never overwrites a config.ini the user has edited.
if(NOT EXISTS "${DESTINATION}")
    file(COPY_FILE "${SOURCE}" "${DESTINATION}")
endif()
