// The fixed places of the updater: the install directory and the update service's addresses.
#pragma once

#include <string>

#include "system_info.h"

// "C:\Teval\nV420Updater" on Windows; the home directory's Teval/nV420Updater elsewhere.
std::string InstallDirectory(const std::string& sysstr, const std::string& home);

// The address of the version document on `host` (a host name, optionally with ":port").
std::string VersionAddress(const std::string& host, const std::string& sysstr);

// The address of the driver record for this system. The values go out as the system reports
// them, without percent-encoding; DriverQueryIsSendable tells whether they can.
std::string DriverAddress(const std::string& host, const SystemInfo& info);

// False when a query value holds a space, a control character or a character outside ASCII,
// which cannot stand in an address unencoded.
bool DriverQueryIsSendable(const SystemInfo& info);
