# A static archive names none of what it needs itself, where a shared library does: a static
# libcurl needs OpenSSL, zlib and the frameworks it asks for the system's proxies, a static libzip
# zlib. The macOS cross build links all of them statically; a Mac with shared ones needs none of
# this.
if(CURL_LIBRARIES MATCHES "\\.a(;|$)")
    find_package(ZLIB REQUIRED)
    set_property(TARGET CURL::libcurl APPEND PROPERTY INTERFACE_LINK_LIBRARIES
        OpenSSL::SSL OpenSSL::Crypto ZLIB::ZLIB
        "-framework CoreFoundation" "-framework SystemConfiguration")
endif()
if(LIBZIP_LINK_LIBRARIES MATCHES "\\.a(;|$)")
    find_package(ZLIB REQUIRED)
    set_property(TARGET PkgConfig::LIBZIP APPEND PROPERTY INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)
endif()
