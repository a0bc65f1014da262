/*
 * Writes and reads back a four-line text record and picks the validator that goes into it.
 * Formatting checks nothing, so parsing is strict: size, line ends, keys and values must all fit,
 * or there is no record. Choosing a validator from an answer and reading one back go through the
 * same test, so a chosen one is not refused later for its form.
 */
#include "resume_record.h"

#include <algorithm>
#include <vector>

#include "archive_download.h"

namespace {

constexpr char kFirstLine[] = "coordinator-updater resume 1";
constexpr std::size_t kMaxValidatorSize = 512;

// Leaves out CR and LF, so an accepted validator cannot start a new line, and bytes above 0x7e
// whether char is signed or not.
bool Printable(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7e; });
}

}  // namespace

std::string FormatResumeRecord(const ResumeRecord& record) {
    return std::string(kFirstLine) + "\naddress " + record.address + "\nlength " +
           std::to_string(record.length) + "\nvalidator " + record.validator + "\n";
}

std::optional<ResumeRecord> ParseResumeRecord(std::string_view text) {
    if (text.size() > kMaxResumeRecordSize) {
        return std::nullopt;
    }
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) {
            return std::nullopt;  // cut short
        }
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    // Indexes `lines` unchecked, so it may be called only after the count below has been verified.
    // "length 1234" yields "1234"; "length1234" yields nothing.
    const auto value = [&](std::size_t i, std::string_view key) -> std::optional<std::string_view> {
        const std::string_view line = lines[i];
        if (line.size() <= key.size() || line.substr(0, key.size()) != key ||
            line[key.size()] != ' ') {
            return std::nullopt;
        }
        return line.substr(key.size() + 1);
    };
    if (lines.size() != 4 || lines[0] != kFirstLine) {
        return std::nullopt;
    }
    const auto address = value(1, "address");
    const auto length = value(2, "length");
    const auto validator = value(3, "validator");
    // LF needs no test here, since the split has already removed it.
    if (!address || !length || !validator ||
        std::any_of(address->begin(), address->end(),
                    [](char c) { return c == '\r' || c == '\0'; }) ||
        !IsResumeValidator(*validator)) {
        return std::nullopt;
    }
    const auto parsed = ParseContentLength(*length);
    // A length written otherwise (leading zeros, say) is not one this program wrote.
    if (!parsed || std::to_string(*parsed) != *length) {
        return std::nullopt;
    }
    return ResumeRecord{std::string(*address), *parsed, std::string(*validator)};
}

bool IsResumeValidator(std::string_view value) {
    if (value.empty() || value.size() > kMaxValidatorSize || !Printable(value)) {
        return false;
    }
    // A lone quote would be both its own start and end, hence the minimum of two; the empty tag ""
    // passes.
    if (value.front() == '"') {
        return value.size() >= 2 && value.back() == '"' &&
               value.substr(1, value.size() - 2).find('"') == std::string_view::npos;
    }
    // A date: anything else that an entity tag could be taken for is refused.
    return value.substr(0, 2) != "W/" && value.find('"') == std::string_view::npos;
}

std::optional<std::string> ResumeValidator(const ResponseHead& head) {
    // A strong tag that fails the test ends the search without trying the date; a weak, empty or
    // missing one falls through to it.
    if (const auto tag = head.Header("ETag"); tag && !tag->empty() && tag->front() == '"') {
        return IsResumeValidator(*tag) ? tag : std::nullopt;
    }
    if (const auto date = head.Header("Last-Modified"); date && IsResumeValidator(*date)) {
        return date;
    }
    return std::nullopt;
}
