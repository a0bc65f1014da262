#include "driver_record.h"

#include <gtest/gtest.h>

namespace {

const DriverRecord kFull{"6.0", "CP210x", "setup.exe", "https://h/CP210x.zip"};
const std::string kFullJson =
    R"({"version":"6.0","directory":"CP210x","installer":"setup.exe","link":"https://h/CP210x.zip"})";

bool operator==(const DriverRecord& a, const DriverRecord& b) {
    return a.version == b.version && a.directory == b.directory && a.installer == b.installer &&
           a.link == b.link;
}

}  // namespace

TEST(ParseDriverRecord, Cases) {
    const struct {
        const char* name;
        std::string body;
        std::optional<DriverRecord> expected;
    } cases[] = {
        {"a usable record", kFullJson, kFull},
        {"one byte-order mark is skipped", "\xEF\xBB\xBF" + kFullJson, kFull},
        {"a second one is not", "\xEF\xBB\xBF\xEF\xBB\xBF" + kFullJson, std::nullopt},
        {"other members are ignored", R"({"extra":[1],)" + kFullJson.substr(1), kFull},
        {"eu disregards the record", R"({"eu":false,)" + kFullJson.substr(1), std::nullopt},
        {"without installer", R"({"version":"6.0","directory":"d","link":"l"})", std::nullopt},
        {"an empty object", "{}", std::nullopt},
        {"installer without version", R"({"directory":"d","installer":"i","link":"l"})",
         std::nullopt},
        {"installer without directory", R"({"version":"v","installer":"i","link":"l"})",
         std::nullopt},
        {"installer without link", R"({"version":"v","directory":"d","installer":"i"})",
         std::nullopt},
        {"values that are not strings become their JSON text",
         R"({"version":6,"directory":true,"installer":null,"link":{"a":[1,"b"]}})",
         DriverRecord{"6", "true", "null", R"({"a":[1,"b"]})"}},
        {"an empty installer still marks it usable",
         R"({"version":"","directory":"d","installer":"","link":"l"})",
         DriverRecord{"", "d", "", "l"}},
        {"escapes are decoded",
         R"({"version":"6\u00e9","directory":"d","installer":"i","link":"h\/x"})",
         DriverRecord{"6\u00E9", "d", "i", "h/x"}},
        {"not JSON", "version=6", std::nullopt},
        {"trailing text", kFullJson + "x", std::nullopt},
        {"an array", "[" + kFullJson + "]", std::nullopt},
        {"an empty body", "", std::nullopt},
        {"not UTF-8",
         R"({"version":"6)"
         "\xFF"
         R"(","directory":"d","installer":"i","link":"l"})",
         std::nullopt},
        // Deep enough to overflow the stack of a recursive conversion to text.
        {"a value nested a million levels deep",
         R"({"directory":"d","installer":"i","link":"l","version":)" + std::string(1000000, '[') +
             std::string(1000000, ']') + "}",
         std::nullopt},
        {"a little nesting is still text",
         R"({"directory":"d","installer":"i","link":"l","version":[[6]]})",
         DriverRecord{"[[6]]", "d", "i", "l"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto record = ParseDriverRecord(c.body);
        ASSERT_EQ(record.has_value(), c.expected.has_value());
        if (record) {
            EXPECT_TRUE(*record == *c.expected) << record->version << "|" << record->directory
                                                << "|" << record->installer << "|" << record->link;
        }
    }
}

TEST(ApplyDriverRecord, SetsTheFourFields) {
    UpdateState state;
    ApplyDriverRecord(kFull, state);
    EXPECT_EQ(state.CP210x_VCP_DriverVersion, "6.0");
    EXPECT_EQ(state.CP210x_VCP_DriverDirectory, "CP210x");
    EXPECT_EQ(state.CP210x_VCP_DriverInstaller, "setup.exe");
    EXPECT_EQ(state.CP210x_VCP_DriverLink, "https://h/CP210x.zip");
}
