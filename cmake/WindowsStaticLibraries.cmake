# The Windows build links static archives, which name none of what they need themselves: libcurl
# is built on OpenSSL and zlib and calls Winsock, the certificate store and SSPI, OpenSSL its random
# source, libzip zlib.
find_package(ZLIB REQUIRED)
set_property(TARGET CURL::libcurl APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS CURL_STATICLIB)
set_property(TARGET CURL::libcurl APPEND PROPERTY INTERFACE_LINK_LIBRARIES
    OpenSSL::SSL OpenSSL::Crypto ZLIB::ZLIB ws2_32 crypt32 bcrypt secur32 advapi32 gdi32)
set_property(TARGET OpenSSL::Crypto APPEND PROPERTY INTERFACE_LINK_LIBRARIES
    ws2_32 crypt32 bcrypt advapi32 user32)
set_property(TARGET PkgConfig::LIBZIP APPEND PROPERTY INTERFACE_LINK_LIBRARIES
    ZLIB::ZLIB advapi32)
set(wxWidgets_USE_STATIC ON)
