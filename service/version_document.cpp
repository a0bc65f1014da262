#include "version_document.h"

#include <string>

#include "text_file.h"

namespace {

// U+00EF U+00BB U+00BF in UTF-8: a byte-order mark that was once read as Latin-1.
constexpr std::string_view kMisreadMark = "\xC3\xAF\xC2\xBB\xC2\xBF";

// Every occurrence, found from left to right without looking again at what was left behind.
std::string WithoutAll(std::string_view text, std::string_view piece) {
    std::string out;
    std::size_t start = 0;
    for (std::size_t at = text.find(piece); at != std::string_view::npos;
         at = text.find(piece, start)) {
        out.append(text.substr(start, at - start));
        start = at + piece.size();
    }
    out.append(text.substr(start));
    return out;
}

std::string WithoutChars(std::string_view text, std::string_view chars) {
    std::string out;
    for (char c : text) {
        if (chars.find(c) == std::string_view::npos) {
            out.push_back(c);
        }
    }
    return out;
}

// Between the first and the second colon, or to the end when there is no second one.
std::string VersionValue(const std::string& segment, int number) {
    const std::size_t first = segment.find(':');
    if (first == std::string::npos) {
        throw MalformedVersionDocument("malformed version document: segment " +
                                       std::to_string(number) + " names a version without a colon");
    }
    const std::size_t second = segment.find(':', first + 1);
    return segment.substr(first + 1,
                          second == std::string::npos ? std::string::npos : second - first - 1);
}

std::string AddressValue(const std::string& segment, std::string_view key) {
    return WithoutAll(WithoutChars(segment, "\\"), std::string(key) + ":");
}

}  // namespace

void ApplyVersionDocument(std::string_view body, UpdateState& state) {
    // Working on the bytes is safe once they are valid UTF-8: no character searched for can
    // stand inside another character's encoding.
    if (!DecodeUtf8Strict(body)) {
        throw MalformedVersionDocument("malformed version document: not valid UTF-8");
    }
    const std::string text = WithoutChars(WithoutAll(body, kMisreadMark), "\"{}");
    std::size_t start = 0;
    for (int number = 1;; ++number) {
        const std::size_t comma = text.find(',', start);
        const std::string segment = text.substr(start, comma - start);
        const auto has = [&segment](const char* key) {
            return segment.find(key) != std::string::npos;
        };
        if (has("UpdateToolVersion")) {
            state.UpdateToolVersion = VersionValue(segment, number);
        } else if (has("UpdateToolUrl")) {
            state.UpdateToolUrl = AddressValue(segment, "UpdateToolUrl");
        } else if (has("nV420PackageVersion")) {
            state.nV420PackageVersion = VersionValue(segment, number);
        } else if (has("nV420PackageUrl")) {
            state.nV420PackageUrl = AddressValue(segment, "nV420PackageUrl");
        } else if (has("IntermediateUrl")) {
            state.IntermediateUrl = AddressValue(segment, "IntermediateUrl");
        }
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
}
