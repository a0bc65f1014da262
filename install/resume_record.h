// The record kept beside a partly downloaded archive in the staging directory: which address
// its bytes came from, the length the server announced for the whole, and the validator the
// server sent with them, so that a later attempt can ask for the rest of the same object and
// know an answer for another one. It is read back as hostile input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "https_client.h"

// The record of the archive "files.zip" is "files.zip.resume". Archive names end in ".zip",
// so no record name is ever an archive's.
inline constexpr char kResumeRecordSuffix[] = ".resume";
inline constexpr std::size_t kMaxResumeRecordSize = 4096;

struct ResumeRecord {
    std::string address;
    std::uint64_t length = 0;  // of the whole archive
    std::string validator;     // a strong ETag with its quotes, or a Last-Modified date

    bool operator==(const ResumeRecord& o) const {
        return address == o.address && length == o.length && validator == o.validator;
    }
};

std::string FormatResumeRecord(const ResumeRecord& record);

// The record that `text` holds, or nothing unless it is exactly what FormatResumeRecord
// writes for an address without line breaks, a length as ParseContentLength reads it and a
// validator IsResumeValidator takes, within kMaxResumeRecordSize.
std::optional<ResumeRecord> ParseResumeRecord(std::string_view text);

// A validator that may go out as If-Range: printable ASCII of at most 512 bytes, either a
// strong entity tag ("..." without W/) or a date, which never starts with a quote.
bool IsResumeValidator(std::string_view value);

// The validator of an answer's bytes: its ETag when strong, else its Last-Modified; a weak
// ETag may not be compared byte for byte, so it never counts.
std::optional<std::string> ResumeValidator(const ResponseHead& head);
