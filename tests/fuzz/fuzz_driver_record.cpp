// Reads arbitrary bytes as a driver record and checks what any result must satisfy.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "driver_record.h"
#include "json.h"
#include "text_file.h"

namespace {

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

bool Same(const std::optional<DriverRecord>& a, const std::optional<DriverRecord>& b) {
    if (!a || !b) {
        return !a && !b;
    }
    return a->version == b->version && a->directory == b->directory &&
           a->installer == b->installer && a->link == b->link;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    const std::optional<DriverRecord> record = ParseDriverRecord(body);
    if (!DecodeUtf8Strict(body)) {
        Check(!record);
    }
    // One byte-order mark in front changes nothing.
    if (body.rfind("\xEF\xBB\xBF", 0) != 0) {
        Check(Same(record, ParseDriverRecord("\xEF\xBB\xBF" + body)));
    }
    if (record) {
        for (const std::string* value :
             {&record->version, &record->directory, &record->installer, &record->link}) {
            Check(DecodeUtf8Strict(*value).has_value());
        }
        // What was read, written back as plain strings, reads back the same.
        Json again = Json::object();
        again["version"] = record->version;
        again["directory"] = record->directory;
        again["installer"] = record->installer;
        again["link"] = record->link;
        Check(Same(record, ParseDriverRecord(again.dump())));
    }
    return 0;
}
