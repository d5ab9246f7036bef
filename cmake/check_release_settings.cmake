# cmake -DORVALIA_APP_HOST=… -DORVALIA_UPDATE_HOST=… -DORVALIA_UPDATER_PUBKEY=… -P check_release_settings.cmake
# The release check alone, as a release configure runs it (used by the tests).
include("${CMAKE_CURRENT_LIST_DIR}/release_settings.cmake")
orvalia_check_release_settings()
message(STATUS "release settings accepted")
