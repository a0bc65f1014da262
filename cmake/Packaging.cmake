# Where the program and its pictures go when installed, and the packages CPack makes of that:
# a .deb on Linux, a disk image holding the application bundle on macOS, an installer on
# Windows. The program finds its pictures at run time in the place each layout gives them
# (app/resource_dir.cpp): <prefix>/share/coordinator-updater/img, the bundle's
# Contents/Resources/img, or img beside the .exe.
set(_updater_images ${PROJECT_SOURCE_DIR}/img/ota_bg.jpg ${PROJECT_SOURCE_DIR}/img/icon.png)

if(APPLE)
    # The pictures travel inside the bundle, which the build itself assembles.
    target_sources(coordinator-updater PRIVATE ${_updater_images})
    set_source_files_properties(${_updater_images} TARGET_DIRECTORY coordinator-updater
        PROPERTIES MACOSX_PACKAGE_LOCATION Resources/img)
    set_target_properties(coordinator-updater PROPERTIES
        MACOSX_BUNDLE TRUE
        MACOSX_BUNDLE_INFO_PLIST ${PROJECT_SOURCE_DIR}/cmake/Info.plist.in
        MACOSX_BUNDLE_EXECUTABLE_NAME coordinator-updater
        MACOSX_BUNDLE_BUNDLE_NAME "Coordinator Updater"
        MACOSX_BUNDLE_GUI_IDENTIFIER eu.teval.coordinator-updater
        MACOSX_BUNDLE_SHORT_VERSION_STRING ${PROJECT_VERSION}
        MACOSX_BUNDLE_BUNDLE_VERSION ${PROJECT_VERSION}
        MACOSX_BUNDLE_COPYRIGHT "TEVAL")
    install(TARGETS coordinator-updater BUNDLE DESTINATION .)
    # wx, OpenSSL, libcurl and libzip travel in the bundle: each one linked as a shared library
    # from outside the system is copied into Contents/Frameworks and the references to it are
    # rewritten, so the bundle runs on a Mac that has none of them (docs/macos-release.md).
    # Statically linked, they leave nothing to copy. The copies invalidate signatures: the
    # bundle is signed after this step.
    install(CODE "
        include(BundleUtilities)
        set(BU_CHMOD_BUNDLE_ITEMS ON)
        fixup_bundle(\"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/coordinator-updater.app\" \"\" \"\")
    ")
elseif(WIN32)
    # A window program: no console opens beside it.
    set_target_properties(coordinator-updater PROPERTIES WIN32_EXECUTABLE TRUE)
    install(TARGETS coordinator-updater RUNTIME DESTINATION .)
    install(FILES ${_updater_images} DESTINATION img)
    if(UPDATER_WINDOWS_SIGN_CERT)
        if(NOT UPDATER_WINDOWS_SIGN_KEY)
            message(FATAL_ERROR "UPDATER_WINDOWS_SIGN_CERT is set without UPDATER_WINDOWS_SIGN_KEY")
        endif()
        find_program(UPDATER_OSSLSIGNCODE osslsigncode REQUIRED)
        set(_sign ${UPDATER_OSSLSIGNCODE} sign -h sha256 -n "Coordinator Updater"
            -certs ${UPDATER_WINDOWS_SIGN_CERT} -key ${UPDATER_WINDOWS_SIGN_KEY})
        if(UPDATER_WINDOWS_SIGN_PASSWORD_FILE)
            list(APPEND _sign -readpass ${UPDATER_WINDOWS_SIGN_PASSWORD_FILE})
        endif()
        if(UPDATER_WINDOWS_SIGN_TIMESTAMP_URL)
            list(APPEND _sign -ts ${UPDATER_WINDOWS_SIGN_TIMESTAMP_URL})
        endif()
        # Each word quoted, since the install script reads the command as text.
        set(_sign_words "")
        foreach(_word IN LISTS _sign)
            string(APPEND _sign_words " [==[${_word}]==]")
        endforeach()
        # The installed copy is signed, after the strip that packaging applies, which would
        # break a signature made before it; the build's own copy keeps its debugging symbols.
        install(CODE "
            set(_exe \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/coordinator-updater.exe\")
            execute_process(COMMAND ${_sign_words} -in \${_exe} -out \${_exe}.signed
                RESULT_VARIABLE _status)
            if(NOT _status EQUAL 0)
                message(FATAL_ERROR \"cannot sign \${_exe}\")
            endif()
            file(RENAME \${_exe}.signed \${_exe})
        ")
        # The installer, once CPack has made it (cmake/SignWindowsInstaller.cmake).
        set(CPACK_UPDATER_SIGN_COMMAND ${_sign})
        set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/SignWindowsInstaller.cmake)
        # And the uninstaller, which NSIS writes into the installer: makensis hands it to the
        # same script (%1) before it packs it, and stops unless the script succeeds. The line
        # lives in a file of its own, since CPack would write its quotes into its configuration
        # unescaped.
        set(_sign_uninstaller "\"${CMAKE_COMMAND}\" \"-DCPACK_UPDATER_SIGN_COMMAND=${_sign}\" \
\"-DCPACK_PACKAGE_FILES=%1\" -P \"${PROJECT_SOURCE_DIR}/cmake/SignWindowsInstaller.cmake\"")
        set(_nsis_sign_uninstaller ${PROJECT_BINARY_DIR}/sign-uninstaller.nsh)
        file(WRITE ${_nsis_sign_uninstaller} "!uninstfinalize '${_sign_uninstaller}' = 0\n")
        set(_nsis_uninstaller_signing "!include ${_nsis_sign_uninstaller}")
        # Built before the program, so that a build signing with the test certificates has them.
        if(TARGET test_certs)
            add_dependencies(coordinator-updater test_certs)
        endif()
    endif()
else()
    install(TARGETS coordinator-updater RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        COMPONENT updater)
    install(FILES ${_updater_images} DESTINATION ${CMAKE_INSTALL_DATADIR}/coordinator-updater/img
        COMPONENT updater)
endif()

set(CPACK_PACKAGE_NAME coordinator-updater)
set(CPACK_PACKAGE_VENDOR "TEVAL")
set(CPACK_PACKAGE_CONTACT "TEVAL support <support@teval.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Keeps the Coordinator firmware update tool and its packages current, then starts it")
set(CPACK_PACKAGE_DESCRIPTION
    "A small wizard that asks the update service for the newest Coordinator firmware update \
tool, firmware package, intermediate package and USB-to-UART bridge driver, installs what \
differs from the installed versions into the user's install directory and starts the tool.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Coordinator Updater")
set(CPACK_STRIP_FILES ON)

if(APPLE)
    set(CPACK_GENERATOR DragNDrop)
    set(CPACK_DMG_VOLUME_NAME "Coordinator Updater")
elseif(WIN32)
    set(CPACK_GENERATOR NSIS)
    set(CPACK_NSIS_DISPLAY_NAME "Coordinator Updater")
    set(CPACK_NSIS_PACKAGE_NAME "Coordinator Updater")
    set(CPACK_NSIS_INSTALLED_ICON_NAME coordinator-updater.exe)
    set(CPACK_NSIS_MENU_LINKS coordinator-updater.exe "Coordinator Updater")
    set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
    # A 64-bit installer for the 64-bit program: it installs into the 64-bit Program Files and
    # writes the 64-bit registry, and it runs where only 64-bit Windows programs do (wine64).
    set(CPACK_NSIS_DEFINES "Target amd64-unicode\n${_nsis_uninstaller_signing}")
    set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
else()
    set(CPACK_GENERATOR DEB)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION utils)
    # The libraries come from dpkg-shlibdeps; "unzip" unpacks the update tool's archive.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "unzip")
    # Two packages: the updater as before, and the maker's publishing command
    # (publish/), which a build server installs without the window's libraries. Both
    # need unzip, the command to check the macOS tool's archive as the updater unpacks it.
    set(CPACK_DEB_COMPONENT_INSTALL ON)
    set(CPACK_COMPONENTS_ALL updater publish)
    set(CPACK_DEBIAN_UPDATER_PACKAGE_NAME coordinator-updater)
    set(CPACK_DEBIAN_PUBLISH_PACKAGE_NAME coordinator-publish)
    set(CPACK_DEBIAN_PUBLISH_PACKAGE_SECTION devel)
    # Each package's description opens with its own summary line; CPack would put the one
    # summary before both.
    set(CPACK_DEBIAN_UPDATER_DESCRIPTION
        "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}\n${CPACK_PACKAGE_DESCRIPTION}")
    unset(CPACK_PACKAGE_DESCRIPTION_SUMMARY)
    set(CPACK_DEBIAN_PUBLISH_DESCRIPTION "Publishes Coordinator releases for the updater
Checks a release folder the way the Coordinator updater reads it and writes the static tree \
that its update service serves: the version documents, the driver records, reproducible \
archives and an nginx server block.")
endif()

include(CPack)
