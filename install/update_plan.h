// Which archives an update needs: the plan chosen from the update state, the archives it
// fetches in order, and where each comes from and lands.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "update_state.h"

enum class UpdatePlan { Full, Package, Driver, Empty };

enum class Archive { Driver, UpdateTool, Intermediate, Firmware };

// The first plan whose pair of newest and installed versions differs, compared as exact text:
// the update tool's, then the firmware package's, then the driver's.
UpdatePlan ChooseUpdatePlan(const UpdateState& state);

// The plan's archives in the order they are probed and downloaded.
std::vector<Archive> PlanArchives(UpdatePlan plan);

const std::string& ArchiveAddress(Archive archive, const UpdateState& state);

// The driver archive is the driver directory name followed by ".zip"; check that name with
// IsDriverDirectoryName before using it.
std::string ArchiveFileName(Archive archive, const UpdateState& state);

// Not empty, neither "." nor "..", and without '/', '\\', ':' or NUL, so that joined to a directory
// it names an entry directly inside it on every platform.
bool IsPlainEntryName(std::string_view name);

// A plain entry name that no other entry of the install directory can answer to, so that
// removing or unpacking the driver directory touches nothing else: not one of the install
// directory's own names ("lang.txt", "files", "intermediate", "img", "__MACOSX", "update",
// whose archive would be the tool's, and the working names of install_names.h), not ending in
// ".zip", ".exe" or ".app", compared by the folding rule of the system's file systems as they
// come (name_folding.h); on Windows also not ending in a dot or a space and not a device name.
bool IsDriverDirectoryName(std::string_view name, std::string_view sysstr);
