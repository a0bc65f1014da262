// Release 2 of the demo catalogue with a firmware package of 40 MiB, for the roads whose install
// stage must last long enough to be met halfway: its catalogue, and either release laid out as
// an installation.
#pragma once

#include <filesystem>

// A catalogue of its own under `dir` whose root "big" serves that release; returns its folder.
std::filesystem::path MakeBigCatalogue(const std::filesystem::path& dir);

// What the install directory holds after release 1 of the demo catalogue, or after the big
// release 2, laid out at `where`.
void LayRelease(int release, const std::filesystem::path& where);
