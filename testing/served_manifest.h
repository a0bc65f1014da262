// The release manifest that the local update service signs as it serves a catalogue: the
// documents as served (their {{base}} filled in) and every archive they name below that base,
// hashed from the folder the service serves.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

struct ServedCatalogue {
    std::filesystem::path root;   // the folder served at `base`
    std::string base;             // https://localhost:PORT
    std::string versionDocument;  // as served
    std::string driverRecord;     // as served
    bool windows = false;         // the Windows documents
    std::uint64_t serial = 1;
    std::time_t expires = 0;
};

// The manifest's body, before it is signed; an archive that is not in the folder is left out.
std::string ServedManifestBody(const ServedCatalogue& catalogue);
