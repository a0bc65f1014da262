// The program's own process under Windows: once prepared, a library asked for by name comes
// from the system folder alone, not from the current directory or the program's folder, where
// another account may have put one. A process of its own, since the setting holds for the
// whole process.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "process_lifetime.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

TEST(PrepareProcess, LibrariesByNameComeFromTheSystemFolderOnly) {
    // A DLL in the current directory, which marks the process when it is loaded.
    const TempDir dir;
    const wchar_t name[] = L"planted_beside.dll";
    ASSERT_TRUE(CopyFileW(fs::u8path(PLANTED_MODULE).c_str(), (dir.path() / name).c_str(), FALSE))
        << GetLastError();
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());

    // Before: the current directory is searched, as for any program.
    HMODULE found = LoadLibraryW(name);
    EXPECT_NE(found, nullptr) << "the fixture does not show the search: " << GetLastError();
    FreeLibrary(found);

    PrepareProcess();
    SetEnvironmentVariableW(L"PLANTED_MODULE_LOADED", nullptr);
    EXPECT_EQ(LoadLibraryW(name), nullptr);
    EXPECT_EQ(GetEnvironmentVariableW(L"PLANTED_MODULE_LOADED", nullptr, 0), 0u);
    // The system's own libraries still load by name.
    HMODULE system = LoadLibraryW(L"version.dll");
    EXPECT_NE(system, nullptr) << GetLastError();
    FreeLibrary(system);
    fs::current_path(before);
}
