// A small release folder as a maker lays it out, written for one test: tool 1.1, firmware
// 2.0.5.0 ("2050"), driver 6.1.0, for Windows and macOS.
#pragma once

#include <filesystem>
#include <string>

inline constexpr char kWindowsTool[] = "CoordinatorUpgrade-1.1.exe";
inline constexpr char kMacTool[] = "CoordinatorUpgrade-1.1.app";
inline constexpr char kWindowsDriver[] = "CP210x_VCP_Windows";
inline constexpr char kMacDriver[] = "CP210x_VCP_Mac";

// The first line of "OTA_Device_Table" with `version`'s characters at 141, 143, 145 and 147.
std::string TableLine(const std::string& version);

// The description with `base` as its base address.
std::string Description(const std::string& base = "https://updates.example.com");

void WriteRelease(const std::filesystem::path& folder);
