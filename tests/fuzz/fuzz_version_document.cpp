// Applies arbitrary bytes as a version document and checks what any result must satisfy.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "text_file.h"
#include "version_document.h"

namespace {

// The applier removes every double quote, so no value it writes can equal this.
const std::string kUnset = "\"unset\"";

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

bool Lacks(const std::string& value, std::string_view chars) {
    return value.find_first_of(chars) == std::string::npos;
}

void CheckWritten(const std::string& value, bool isVersion) {
    if (value == kUnset) {
        return;
    }
    Check(DecodeUtf8Strict(value).has_value());
    Check(Lacks(value, "\"{},"));
    Check(Lacks(value, isVersion ? ":" : "\\"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    UpdateState state;
    for (std::string* field :
         {&state.UpdateToolVersion, &state.UpdateToolUrl, &state.nV420PackageVersion,
          &state.nV420PackageUrl, &state.IntermediateUrl}) {
        *field = kUnset;
    }
    try {
        ApplyVersionDocument(body, state);
        Check(DecodeUtf8Strict(body).has_value());
    } catch (const MalformedVersionDocument&) {
        if (!DecodeUtf8Strict(body)) {
            Check(state.UpdateToolVersion == kUnset && state.UpdateToolUrl == kUnset &&
                  state.nV420PackageVersion == kUnset && state.nV420PackageUrl == kUnset &&
                  state.IntermediateUrl == kUnset);
        }
    }
    CheckWritten(state.UpdateToolVersion, true);
    CheckWritten(state.nV420PackageVersion, true);
    CheckWritten(state.UpdateToolUrl, false);
    CheckWritten(state.nV420PackageUrl, false);
    CheckWritten(state.IntermediateUrl, false);
    // Every key holds a U or a V; removals cannot make one out of text that has neither.
    if (body.find_first_of("UV") == std::string_view::npos) {
        Check(state.UpdateToolVersion == kUnset && state.UpdateToolUrl == kUnset &&
              state.nV420PackageVersion == kUnset && state.nV420PackageUrl == kUnset &&
              state.IntermediateUrl == kUnset);
    }
    return 0;
}
