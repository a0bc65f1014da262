# Run by CPack once it has made the Windows installer (CPACK_POST_BUILD_SCRIPTS), and by makensis
# with `cmake -P` for the uninstaller it writes into the installer (its !uninstfinalize, with
# both variables given on the command line): signs each file of CPACK_PACKAGE_FILES in place
# with the command cmake/Packaging.cmake put into CPACK_UPDATER_SIGN_COMMAND.
foreach(_package IN LISTS CPACK_PACKAGE_FILES)
    execute_process(COMMAND ${CPACK_UPDATER_SIGN_COMMAND} -in ${_package} -out ${_package}.signed
        RESULT_VARIABLE _status)
    if(NOT _status EQUAL 0)
        message(FATAL_ERROR "cannot sign ${_package}")
    endif()
    file(RENAME ${_package}.signed ${_package})
endforeach()
