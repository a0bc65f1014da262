#include "curl.h"

CurlEasy NewCurlEasy() {
    // A function-local static makes the one global initialisation safe from any thread. It is
    // never undone: the program ends without waiting for workers that may still use libcurl.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!initialised) {
        return nullptr;
    }
    return CurlEasy(curl_easy_init());
}
