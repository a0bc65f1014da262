# Build settings for the demo and the end-to-end tests, for `cmake -C cmake/demo-settings.cmake`:
# the update service is the local one on a loopback port, trusted through the test CA; "open"
# and the signature check are the demo's own. The port is a build setting like the host it
# goes into: the demo keeps 24420, while scripts/test gives each run a port that is free at
# the time (scripts/free-port), so a running demo or another copy of the tests never holds it.
# Give it before -C (`cmake -DUPDATER_DEMO_PORT=N -C cmake/demo-settings.cmake ...`), since the
# service address below is made from it.
get_filename_component(_updater_repo "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(UPDATER_DEMO_PORT 24420 CACHE STRING "Loopback port of the demo's local update service")
set(UPDATER_DEMO_KEY "${CMAKE_BINARY_DIR}/demo/demo-key.pem" CACHE FILEPATH
    "Key that signs the demo bundles; its public half is KEY.pub" FORCE)
# Releases are signed by the test keys that tools/make-release-keys makes at build time.
set(UPDATER_RELEASE_KEYS "${CMAKE_BINARY_DIR}/test-keys/release-keys.pem" CACHE FILEPATH "" FORCE)
set(UPDATER_SERVICE_HOST "localhost:${UPDATER_DEMO_PORT}" CACHE STRING "" FORCE)
set(UPDATER_EXTRA_CA_FILE "${CMAKE_BINARY_DIR}/test-certs/ca.pem" CACHE FILEPATH "" FORCE)
set(UPDATER_OPEN_COMMAND "${_updater_repo}/demo/demo-open" CACHE STRING "" FORCE)
# The demo's team, which its stand-in for codesign is told to expect in the requirement.
set(UPDATER_MACOS_TEAM_ID "TEVALDEMO1" CACHE STRING "" FORCE)
set(UPDATER_CODESIGN_VERIFY_COMMAND
    "${_updater_repo}/demo/demo-verify-signature ${UPDATER_DEMO_KEY}.pub ${UPDATER_MACOS_TEAM_ID}"
    CACHE STRING "" FORCE)
# The Windows program and installer are signed as a release would be, by the test CA's code
# signer, which the Wine prefixes of the tests trust.
set(UPDATER_WINDOWS_SIGN_CERT "${CMAKE_BINARY_DIR}/test-certs/codesign-chain.pem" CACHE FILEPATH
    "" FORCE)
set(UPDATER_WINDOWS_SIGN_KEY "${CMAKE_BINARY_DIR}/test-certs/codesign.key" CACHE FILEPATH ""
    FORCE)
# The tool is started only when signed by the test code signer's key. Its pin is taken from the
# certificate here, so the certificates are made now when the build has none yet or they are
# older than their recipe; the build then finds them current and keeps them.
set(_updater_certs "${CMAKE_BINARY_DIR}/test-certs")
if(NOT EXISTS "${_updater_certs}/codesign.pem"
   OR "${_updater_repo}/tools/make-test-certs" IS_NEWER_THAN "${_updater_certs}/ca.pem")
    execute_process(COMMAND "${_updater_repo}/tools/make-test-certs" "${_updater_certs}"
                    COMMAND_ERROR_IS_FATAL ANY)
endif()
execute_process(COMMAND "${_updater_repo}/publish/publisher-pin" "${_updater_certs}/codesign.pem"
                OUTPUT_VARIABLE _updater_pin OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
set(UPDATER_WINDOWS_PUBLISHER "${_updater_pin}" CACHE STRING "" FORCE)
