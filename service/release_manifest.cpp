/*
 * Writes a manifest as lines of text and reads such text back into the same structure. Reading
 * goes from front to back: each line is cut off, its first word decides whether it is a header
 * line, an archive line or one to step over, and small helpers check and decode the value. At the
 * end the parsed manifest is written out again and compared with the input, so the writer and the
 * reader must change together. Malformed input ends in a ManifestRefusal.
 */
#include "release_manifest.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace {

constexpr char kFirstWord[] = "coordinator-release-manifest";
constexpr char kEmptyField[] = "-";

// Everything that would end a field or a line, the escape itself, and a lone "-", which stands
// for the empty text.
std::string Field(std::string_view text) {
    if (text.empty()) {
        return kEmptyField;
    }
    // Left as it is, a lone "-" would read back as the empty text; a hyphen within a longer text
    // needs no escape.
    if (text == kEmptyField) {
        return "%2D";
    }
    std::string out;
    // Unsigned, so that the byte 0xC3 compares as 195 and prints as "%C3". Each escape is then
    // three characters, which fill the buffer together with the closing null. "a b" becomes
    // "a%20b".
    for (unsigned char c : text) {
        if (c <= 0x20 || c >= 0x7F || c == '%') {
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02X", c);
            out += escape;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

// Upper-case digits only, as Field writes them: "%2f" is refused as malformed, not read as "/".
int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The inverse of Field for the forms Field writes; whether the form was canonical is judged by
// writing the whole manifest again.
std::string Unfield(std::string_view field) {
    if (field == kEmptyField) {
        return {};
    }
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '%') {
            out.push_back(field[i]);
            continue;
        }
        // Both digits must lie within the field: in "A%2" the escape starts at 1 and 1 + 2 reaches
        // the size 3, so it is cut; "A%20" has size 4 and passes.
        if (i + 2 >= field.size()) {
            throw ManifestRefusal("release manifest: a cut escape");
        }
        const int high = HexValue(field[i + 1]);
        const int low = HexValue(field[i + 2]);
        if (high < 0 || low < 0) {
            throw ManifestRefusal("release manifest: a malformed escape");
        }
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return out;
}

bool IsDigest(std::string_view text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// std::from_chars skips no blanks, takes no plus sign and reports a value too large for the type.
// The test of `end` refuses trailing characters such as "12x". Leading zeros pass here and fail
// when the manifest is written again.
template <typename Number>
Number ParseNumber(std::string_view text, const char* what) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        throw ManifestRefusal(std::string("release manifest: the ") + what + " is not a number");
    }
    return value;
}

// Takes the next line, without its line feed, off the front of `rest`.
std::string_view NextLine(std::string_view& rest) {
    // The last line needs its line feed too. The returned view points into the caller's text, so
    // it lives no longer than that text.
    const std::size_t end = rest.find('\n');
    if (end == std::string_view::npos) {
        throw ManifestRefusal("release manifest: a line without its end");
    }
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    return line;
}

// Each single space separates, so "a  b" with two spaces gives three words, the middle one empty.
// A doubled space thus changes the count of words that ArchiveOf tests. The round at i ==
// line.size() adds the last word.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= line.size(); ++i) {
        if (i == line.size() || line[i] == ' ') {
            words.push_back(line.substr(start, i - start));
            start = i + 1;
        }
    }
    return words;
}

// The lines of this format after the first, in their order; "archive" may come again.
constexpr std::string_view kHeaderKeys[] = {"platform", "serial", "expires", "version-document",
                                            "driver-record"};
constexpr std::string_view kArchiveKey = "archive";
// Never skipped: the first line's word and the signature lines' belong to every format, and one
// of them within the body is a damaged manifest, not a later revision's line.
constexpr std::string_view kSignatureKey = "signature";

bool IsKnownKey(std::string_view key) {
    return key == kArchiveKey ||
           std::find(std::begin(kHeaderKeys), std::end(kHeaderKeys), key) != std::end(kHeaderKeys);
}

// A line a later revision of format 1 may add, which this reader steps over.
bool IsSkippable(std::string_view line, std::string_view key) {
    // An empty line, or one that starts with a space, has an empty key; testing that first keeps
    // key.front() valid.
    const bool keyWord = !key.empty() && key.front() >= 'a' && key.front() <= 'z' &&
                         std::all_of(key.begin(), key.end(), [](char c) {
                             return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
                         });
    return keyWord && key != kFirstWord && key != kSignatureKey &&
           std::all_of(line.begin(), line.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

// The value of a line "KEY VALUE".
std::string_view ValueOf(std::string_view line, std::string_view key) {
    // The length test comes first, since it makes line[key.size()] a valid index. An empty value
    // after the space passes here.
    if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != ' ') {
        throw ManifestRefusal("release manifest: \"" + std::string(key) + "\" expected");
    }
    return line.substr(key.size() + 1);
}

ManifestArchive ArchiveOf(std::string_view value) {
    const std::vector<std::string_view> words = Words(value);
    // The words are name, size, digest and version. Only the name and the version can hold
    // escapes.
    if (words.size() != 4 || !IsDigest(words[2])) {
        throw ManifestRefusal("release manifest: a malformed archive line");
    }
    return {Unfield(words[0]), ParseNumber<std::uint64_t>(words[1], "archive size"),
            std::string(words[2]), Unfield(words[3])};
}

}  // namespace

// A linear search; null when the name is absent. The pointer is into `archives` and holds only
// until that vector changes.
const ManifestArchive* ReleaseManifest::Find(std::string_view name) const {
    for (const ManifestArchive& archive : archives) {
        if (archive.name == name) {
            return &archive;
        }
    }
    return nullptr;
}

// Takes a copy, so that sorting leaves the caller's order alone. The digests are written as they
// stand, without a check.
std::string ManifestBody(ReleaseManifest manifest) {
    std::sort(manifest.archives.begin(), manifest.archives.end(),
              [](const ManifestArchive& a, const ManifestArchive& b) { return a.name < b.name; });
    // The lines after the first must keep the order of kHeaderKeys, and of the switch in
    // ParseManifestBody.
    std::vector<std::string> lines = {
        std::string(kFirstWord) + " " + std::to_string(kManifestFormat),
        "platform " + Field(manifest.platform),
        "serial " + std::to_string(manifest.serial),
        "expires " + std::to_string(manifest.expires),
        "version-document " + manifest.versionDocumentSha256,
        "driver-record " + manifest.driverRecordSha256,
    };
    for (const ManifestArchive& archive : manifest.archives) {
        lines.push_back("archive " + Field(archive.name) + " " + std::to_string(archive.size) +
                        " " + archive.sha256 + " " + Field(archive.version));
    }
    std::string body;
    auto skipped = manifest.skipped.begin();
    // Before line i, the skipped lines with `after` equal to i are written: one found between
    // "serial" and "expires" has after = 3 and lands before lines[3], "expires". The extra round
    // at lines.size() writes those behind the last known line. `skipped` must be in ascending
    // order of `after`, as the parser collects it.
    for (std::size_t i = 0; i <= lines.size(); ++i) {
        for (; skipped != manifest.skipped.end() && skipped->after == i; ++skipped) {
            body += skipped->text + "\n";
        }
        if (i < lines.size()) {
            body += lines[i] + "\n";
        }
    }
    return body;
}

ReleaseManifest ParseManifestBody(std::string_view body) {
    if (body.size() > kMaxManifestSize) {
        throw ManifestRefusal("release manifest: longer than " + std::to_string(kMaxManifestSize) +
                              " bytes");
    }
    std::string_view rest = body;
    const std::string_view format = ValueOf(NextLine(rest), kFirstWord);
    // Compared as text, so "01" is refused as well.
    if (format != std::to_string(kManifestFormat)) {
        throw ManifestRefusal("release manifest: format " + std::string(format.substr(0, 20)) +
                              ", this updater reads format " + std::to_string(kManifestFormat));
    }
    ReleaseManifest manifest;
    std::size_t header = 0;  // lines of kHeaderKeys read
    std::size_t known = 1;   // lines of this reader's keywords read, the first included
    while (!rest.empty()) {
        const std::string_view line = NextLine(rest);
        const std::string_view key = line.substr(0, line.find(' '));
        if (!IsKnownKey(key)) {
            if (!IsSkippable(line, key)) {
                throw ManifestRefusal("release manifest: a malformed line");
            }
            // `known` has not counted this line, so it is the number of known lines before it,
            // which ManifestBody needs to put it back.
            manifest.skipped.push_back({known, std::string(line)});
            continue;
        }
        ++known;
        // The first known lines must be the headers in their order: an "archive" that comes too
        // early fails in ValueOf, as does a header repeated among the archives.
        if (header < std::size(kHeaderKeys)) {
            const std::string_view value = ValueOf(line, kHeaderKeys[header]);
            // The switch sees the index before the increment; afterwards `header` names the next
            // key expected, which the message for a missing header uses.
            switch (header++) {
                case 0:
                    manifest.platform = Unfield(value);
                    break;
                case 1:
                    manifest.serial = ParseNumber<std::uint64_t>(value, "serial");
                    break;
                case 2:
                    manifest.expires = ParseNumber<std::int64_t>(value, "expiry");
                    break;
                case 3:
                    manifest.versionDocumentSha256 = std::string(value);
                    break;
                default:
                    manifest.driverRecordSha256 = std::string(value);
                    break;
            }
            continue;
        }
        // Tested before the line is added, so the full number is accepted and one more is refused.
        if (manifest.archives.size() == kMaxManifestArchives) {
            throw ManifestRefusal("release manifest: more than " +
                                  std::to_string(kMaxManifestArchives) + " archives");
        }
        ManifestArchive archive = ArchiveOf(ValueOf(line, kArchiveKey));
        // Names are compared decoded, as ManifestBody sorts them. The >= refuses an equal
        // neighbour, and in a strictly rising list no name can come twice.
        if (archive.name.empty() ||
            (!manifest.archives.empty() && manifest.archives.back().name >= archive.name)) {
            throw ManifestRefusal("release manifest: archives not in name order, or named twice");
        }
        manifest.archives.push_back(std::move(archive));
    }
    if (header < std::size(kHeaderKeys)) {
        throw ManifestRefusal("release manifest: \"" + std::string(kHeaderKeys[header]) +
                              "\" expected");
    }
    if (!IsDigest(manifest.versionDocumentSha256) || !IsDigest(manifest.driverRecordSha256)) {
        throw ManifestRefusal("release manifest: a document's digest is malformed");
    }
    // Only one way of writing each manifest is accepted: leading zeros, needless escapes and the
    // like all fail here, while the skipped lines stand as they came.
    if (ManifestBody(manifest) != body) {
        throw ManifestRefusal("release manifest: not in its canonical form");
    }
    return manifest;
}
