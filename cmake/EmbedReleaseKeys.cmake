# cmake -DKEYS=FILE -DOUT=FILE -P EmbedReleaseKeys.cmake: writes the C++ source that holds the
# release keys' PEM text, or an empty text when KEYS is empty, so the keys ship inside the
# program and nothing at run time can swap them.
set(_pem "")
if(KEYS)
    file(READ "${KEYS}" _pem)
    if(NOT _pem MATCHES "-----BEGIN PUBLIC KEY-----")
        message(FATAL_ERROR "${KEYS}: no PEM public key in it")
    endif()
endif()
file(WRITE "${OUT}.new" "// Made by cmake/EmbedReleaseKeys.cmake from UPDATER_RELEASE_KEYS.\n"
                        "#include \"release_keys.h\"\n\n"
                        "const char kReleaseKeysPem[] = R\"pem(${_pem})pem\";\n")
file(RENAME "${OUT}.new" "${OUT}")
