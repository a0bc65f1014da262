// Text between the program's UTF-8 and the UTF-16 that Windows' wide calls take and give.
// Invalid sequences on either side become U+FFFD, as the system's converter does by default.
#pragma once

#include <string>
#include <string_view>

std::wstring WideFromUtf8(std::string_view utf8);
std::string Utf8FromWide(std::wstring_view wide);
