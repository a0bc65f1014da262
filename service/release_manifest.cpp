/*
 * Writes a manifest as lines of text and reads it back so that one manifest has one accepted form.
 * Writing sorts the archives and escapes names, versions and the platform. Reading takes lines in
 * a fixed order off the front of a shrinking view, then writes the result again and compares it
 * with the input. The small readers may therefore let odd spellings through, and any change to the
 * writer also changes which bytes the reader accepts.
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
    // Without this a text of "-" would read back as empty: "" is written "-", and "-" is written
    // "%2D".
    if (text == kEmptyField) {
        return "%2D";
    }
    std::string out;
    // The bytes must be unsigned: a negative char would reach %02X sign-extended and print more
    // than two digits. As it is, a space becomes "%20" and the byte 0xC3 "%C3", which with the
    // closing zero fills the four characters of `escape`.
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

// Capitals only, as %02X writes them, so "%2d" is refused as malformed although "%2D" reads as
// "-".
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
        // Both digits must lie inside the field: "a%2" has size 3 with the escape at 1, and 1 + 2
        // >= 3 throws, while "a%2D" has size 4 and passes.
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

// Digests are written without Field, so when reading, this test alone decides which characters
// they may hold.
bool IsDigest(std::string_view text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// from_chars skips no white space and stops at the first character that does not fit, so "12x"
// fails on `end` and a value too large for Number on `error`. "007" does read as 7 and falls only
// to the canonical comparison.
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
    const std::size_t end = rest.find('\n');
    if (end == std::string_view::npos) {
        throw ManifestRefusal("release manifest: a line without its end");
    }
    const std::string_view line = rest.substr(0, end);
    // The line feed goes too, so `rest` is empty exactly after the last line, which is what ends
    // the archive loop.
    rest.remove_prefix(end + 1);
    return line;
}

std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t start = 0;
    // One step past the end closes the last word. Spaces are not merged: "a  b" gives "a", "" and
    // "b", so a doubled space changes the count of words.
    for (std::size_t i = 0; i <= line.size(); ++i) {
        if (i == line.size() || line[i] == ' ') {
            words.push_back(line.substr(start, i - start));
            start = i + 1;
        }
    }
    return words;
}

// The value of a line "KEY VALUE".
std::string_view Value(std::string_view& rest, std::string_view key) {
    const std::string_view line = NextLine(rest);
    // The length test comes first, as it keeps line[key.size()] in range. The space test keeps a
    // longer word such as "serials" from passing for "serial".
    if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != ' ') {
        throw ManifestRefusal("release manifest: \"" + std::string(key) + "\" expected");
    }
    return line.substr(key.size() + 1);
}

}  // namespace

// The pointer leads into `archives` and holds only while that vector is neither changed nor
// destroyed; null means no archive has the name.
const ManifestArchive* ReleaseManifest::Find(std::string_view name) const {
    for (const ManifestArchive& archive : archives) {
        if (archive.name == name) {
            return &archive;
        }
    }
    return nullptr;
}

// `manifest` is a copy, so sorting leaves the caller's order alone. The order is that of
// std::string's own comparison, the same one ParseManifestBody demands.
std::string ManifestBody(ReleaseManifest manifest) {
    std::sort(manifest.archives.begin(), manifest.archives.end(),
              [](const ManifestArchive& a, const ManifestArchive& b) { return a.name < b.name; });
    std::string body = std::string(kFirstWord) + " " + std::to_string(kManifestFormat) + "\n";
    body += "platform " + Field(manifest.platform) + "\n";
    body += "serial " + std::to_string(manifest.serial) + "\n";
    body += "expires " + std::to_string(manifest.expires) + "\n";
    body += "version-document " + manifest.versionDocumentSha256 + "\n";
    body += "driver-record " + manifest.driverRecordSha256 + "\n";
    for (const ManifestArchive& archive : manifest.archives) {
        body += "archive " + Field(archive.name) + " " + std::to_string(archive.size) + " " +
                archive.sha256 + " " + Field(archive.version) + "\n";
    }
    return body;
}

ReleaseManifest ParseManifestBody(std::string_view body) {
    if (body.size() > kMaxManifestSize) {
        throw ManifestRefusal("release manifest: longer than " + std::to_string(kMaxManifestSize) +
                              " bytes");
    }
    std::string_view rest = body;
    const std::string_view format = Value(rest, kFirstWord);
    // Judged before any other line is read, so that another format is reported as such and not as
    // a missing key. At most 20 characters of the foreign value enter the message.
    if (format != std::to_string(kManifestFormat)) {
        throw ManifestRefusal("release manifest: format " + std::string(format.substr(0, 20)) +
                              ", this updater reads format " + std::to_string(kManifestFormat));
    }
    ReleaseManifest manifest;
    manifest.platform = Unfield(Value(rest, "platform"));
    manifest.serial = ParseNumber<std::uint64_t>(Value(rest, "serial"), "serial");
    manifest.expires = ParseNumber<std::int64_t>(Value(rest, "expires"), "expiry");
    manifest.versionDocumentSha256 = std::string(Value(rest, "version-document"));
    manifest.driverRecordSha256 = std::string(Value(rest, "driver-record"));
    if (!IsDigest(manifest.versionDocumentSha256) || !IsDigest(manifest.driverRecordSha256)) {
        throw ManifestRefusal("release manifest: a document's digest is malformed");
    }
    while (!rest.empty()) {
        // Tested before the line is read: the 64th archive is still taken, a 65th line throws.
        if (manifest.archives.size() == kMaxManifestArchives) {
            throw ManifestRefusal("release manifest: more than " +
                                  std::to_string(kMaxManifestArchives) + " archives");
        }
        const std::vector<std::string_view> words = Words(Value(rest, "archive"));
        // Name, size, digest, version; an empty version stands as "-", so the count stays four.
        if (words.size() != 4 || !IsDigest(words[2])) {
            throw ManifestRefusal("release manifest: a malformed archive line");
        }
        ManifestArchive archive{Unfield(words[0]),
                                ParseNumber<std::uint64_t>(words[1], "archive size"),
                                std::string(words[2]), Unfield(words[3])};
        // Names must strictly rise. The comparison at the end could not be relied on to find a
        // name given twice, since sorting keeps both entries.
        if (archive.name.empty() ||
            (!manifest.archives.empty() && manifest.archives.back().name >= archive.name)) {
            throw ManifestRefusal("release manifest: archives not in name order, or named twice");
        }
        manifest.archives.push_back(std::move(archive));
    }
    // Only one way of writing each manifest is accepted: leading zeros, needless escapes and the
    // like all fail here.
    if (ManifestBody(manifest) != body) {
        throw ManifestRefusal("release manifest: not in its canonical form");
    }
    return manifest;
}
