/*
 * Pins down how a version document's text is turned into fields of UpdateState. The expected
 * results are those of plain text handling, not of a JSON parser: quotes and braces are dropped,
 * commas separate segments, and a segment is matched by the key name it contains. Each case starts
 * from a state whose five fields hold "before", applies one body, and compares all five, so a
 * field that should have been left alone shows up as well.
 */
#include "version_document.h"

#include <gtest/gtest.h>

namespace {

// The five fields the document can write; "before" marks one it left alone.
struct Fields {
    // The order of these fields matters: the tables fill them by position, and those left out of a
    // braced list keep "before". {"3.2", "x", "1"} sets the tool's version and address and the
    // package version only.
    std::string toolVersion = "before";
    std::string toolUrl = "before";
    std::string packageVersion = "before";
    std::string packageUrl = "before";
    std::string intermediateUrl = "before";
};

UpdateState StateWith(const Fields& f) {
    UpdateState state;
    state.UpdateToolVersion = f.toolVersion;
    state.UpdateToolUrl = f.toolUrl;
    state.nV420PackageVersion = f.packageVersion;
    state.nV420PackageUrl = f.packageUrl;
    state.IntermediateUrl = f.intermediateUrl;
    return state;
}

// Compares all five fields without stopping at the first mismatch, so a value that landed in the
// wrong field shows both where it is and where it is missing.
void ExpectFields(const UpdateState& s, const Fields& f) {
    EXPECT_EQ(s.UpdateToolVersion, f.toolVersion);
    EXPECT_EQ(s.UpdateToolUrl, f.toolUrl);
    EXPECT_EQ(s.nV420PackageVersion, f.packageVersion);
    EXPECT_EQ(s.nV420PackageUrl, f.packageUrl);
    EXPECT_EQ(s.IntermediateUrl, f.intermediateUrl);
}

// Expects the tool version alone to change; ToolUrl does the same for the tool's address.
Fields Tool(std::string version) {
    Fields f;
    f.toolVersion = std::move(version);
    return f;
}

Fields ToolUrl(std::string url) {
    Fields f;
    f.toolUrl = std::move(url);
    return f;
}

}  // namespace

TEST(ApplyVersionDocument, TextRules) {
    const struct {
        const char* name;
        std::string body;
        Fields expected;
    } cases[] = {
        {"compact, keys in any order",
         R"({"nV420PackageUrl":"https:\/\/h\/files.zip","UpdateToolVersion":"3.2",)"
         R"("IntermediateUrl":"https:\/\/h\/intermediate.zip","nV420PackageVersion":"1.0.7",)"
         R"("UpdateToolUrl":"https:\/\/h\/update.zip"})",
         {"3.2", "https://h/update.zip", "1.0.7", "https://h/files.zip",
          "https://h/intermediate.zip"}},
        {"pretty-printed: whitespace stays in the values",
         "{\n  \"UpdateToolVersion\": \"3.2\",\n  \"UpdateToolUrl\": \"https://h/u.zip\"\n}",
         {" 3.2", "\n   https://h/u.zip\n"}},
        {"a version ends at its next colon", R"({"UpdateToolVersion":"3.2:beta:1"})", Tool("3.2")},
        {"an address keeps its colons", R"({"UpdateToolUrl":"https://h:8443/u.zip"})",
         ToolUrl("https://h:8443/u.zip")},
        {"an address loses every backslash", R"({"UpdateToolUrl":"https:\/\/h\/a\u0041.zip"})",
         ToolUrl("https://h/au0041.zip")},
        {"a version keeps its backslashes", R"({"UpdateToolVersion":"3\\2\/x"})",
         Tool(R"(3\\2\/x)")},
        {"a comma cuts a value; the rest is a segment of its own",
         R"({"UpdateToolVersion":"3.2,UpdateToolUrl:x","nV420PackageVersion":"1,2"})",
         {"3.2", "x", "1"}},
        {"quotes and braces vanish, brackets stay", R"({"UpdateToolVersion":"[3.{2}] \"a\""})",
         Tool(R"([3.2] \a\)")},
        {"numbers and null are taken as written",
         R"({"UpdateToolVersion":3.2,"nV420PackageVersion":null})",
         {"3.2", "before", "null"}},
        {"the first matching test wins", R"({"UpdateToolUrl":"https://h/UpdateToolVersion"})",
         Tool("https")},
        {"a key inside a longer name counts", R"({"MyUpdateToolVersion2":"9"})", Tool("9")},
        {"keys are case-sensitive", R"({"updatetoolversion":"9"})", {}},
        {"members of a nested object count", R"({"x":{"a":"1","UpdateToolVersion":"3.2"}})",
         Tool("3.2")},
        {"the misread mark vanishes wherever it stands",
         "\u00EF\u00BB\u00BF{\"UpdateToolVersion\":\"3\u00EF\u00BB\u00BF.2\"}", Tool("3.2")},
        {"removal is one pass", "{\"UpdateToolVersion\":\"\u00EF\u00EF\u00BB\u00BF\u00BB\u00BF\"}",
         Tool("\u00EF\u00BB\u00BF")},
        {"a true byte-order mark stays: the version is still found",
         "\uFEFF{\"UpdateToolVersion\":\"3.2\"}", Tool("3.2")},
        {"a true byte-order mark stays: an address begins with it",
         "\uFEFF{\"UpdateToolUrl\":\"u\"}", ToolUrl("\uFEFFu")},
        {"an empty body changes nothing", "", {}},
        {"a document without the keys changes nothing", R"({"other":"x",,"":""})", {}},
        {"the last segment wins", R"({"UpdateToolVersion":"1","UpdateToolVersion":"2"})",
         Tool("2")},
        {"an address key without a colon is no fault", R"({"UpdateToolUrl"})",
         ToolUrl("UpdateToolUrl")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh state for each case, so no value carries over from the one before.
        UpdateState state = StateWith({});
        ApplyVersionDocument(c.body, state);
        ExpectFields(state, c.expected);
    }
}

// Invalid UTF-8 anywhere fails before a field is written, even when the bad byte comes after a
// complete version. A version key without a colon fails only when its segment is reached, so
// fields from earlier segments stay written.
TEST(ApplyVersionDocument, MalformedDocuments) {
    const struct {
        const char* name;
        std::string body;
        // What the state must hold after the exception: in the third case the address "u" was
        // stored before the faulty segment, and nothing puts it back.
        Fields writtenBefore;
    } cases[] = {
        {"not UTF-8", "{\"UpdateToolVersion\":\"3.2\"}\xFF", {}},
        {"an overlong form", "{\"UpdateToolVersion\":\"\xC0\xAE\"}", {}},
        {"a tool version without a colon", R"({"UpdateToolUrl":"u","UpdateToolVersion"})",
         ToolUrl("u")},
        {"a package version without a colon", R"({"nV420PackageVersion"})", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateState state = StateWith({});
        // The type matters as well as the throw: another exception fails the case.
        EXPECT_THROW(ApplyVersionDocument(c.body, state), MalformedVersionDocument);
        ExpectFields(state, c.writtenBefore);
    }
}
