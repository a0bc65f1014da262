// What operating systems leave in the folders they show, which is no part of a release: Finder's
// ".DS_Store" and AppleDouble "._" files, the "__MACOSX" folder of an archive that macOS made,
// Explorer's "Thumbs.db" and "desktop.ini".
#pragma once

#include <string>

bool IsSystemLeftover(const std::string& name);
