# Runs the configure-time layer check on one target and its links, in script
# mode: cmake -DLAYERS=a|b|c -DTARGET=t -DLINKS=x|y -P LayerCheck.cmake
# Exits with an error exactly when the configuration would stop.
string(REPLACE "|" ";" M4TR_LAYERS "${LAYERS}")
string(REPLACE "|" ";" links "${LINKS}")
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/M4trTargets.cmake)
m4tr_check_layer(${TARGET} ${links})
message(STATUS "${TARGET}: layering holds")
