#include "install_journal.h"

#include <cstdio>
#include <utility>

#include "entry_name_rules.h"
#include "install_names.h"
#include "name_folding.h"
#include "update_plan.h"

namespace {

constexpr std::string_view kHeader = "install journal 1";
// Closes the text so that a journal cut off exactly after a line feed is still recognised as
// incomplete.
constexpr std::string_view kEnd = "end";

// One name a line: a line feed, a control character or '%' in a name (all legal outside
// Windows) is written as %XX.
std::string Escape(std::string_view name) {
    std::string out;
    // Unsigned, so that UTF-8 bytes from 0x80 up do not compare as negative and get escaped; they
    // pass unchanged.
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7f || c == '%') {
            // Room for '%', two digits and the terminating zero: a line feed becomes "%0A", '%'
            // itself "%25".
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Takes upper case only, as Escape writes it; -1 marks anything else.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::optional<std::string> Unescape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must exist: in "a%4" the '%' is at 1 and 1 + 2 reaches the size 3, so the
        // text is refused.
        if (i + 2 >= text.size()) {
            return std::nullopt;
        }
        const int high = HexDigit(text[i + 1]);
        const int low = HexDigit(text[i + 2]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

}  // namespace

std::string FormatJournal(const InstallJournal& journal) {
    std::string text(kHeader);
    text += journal.state == InstallJournal::State::Committed ? "\nstate committed\n"
                                                              : "\nstate installing\n";
    for (const std::string& name : journal.moved) {
        text += "moved " + Escape(name) + "\n";
    }
    for (const std::string& name : journal.created) {
        text += "created " + Escape(name) + "\n";
    }
    text += std::string(kEnd) + "\n";
    return text;
}

std::optional<InstallJournal> ParseJournal(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) {
            return std::nullopt;  // every line of a whole journal ends with a line feed
        }
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    // The size test comes first, since front() and back() need a line; three is a journal without
    // names.
    if (lines.size() < 3 || lines.front() != kHeader || lines.back() != kEnd) {
        return std::nullopt;
    }
    InstallJournal journal;
    if (lines[1] == "state committed") {
        journal.state = InstallJournal::State::Committed;
    } else if (lines[1] != "state installing") {
        return std::nullopt;
    }
    // "moved NAME" or "created NAME"; false for any other line.
    const auto take = [&journal](std::string_view line) {
        // Names keep their order within each list, though the two kinds may be interleaved here.
        for (auto [prefix, names] :
             {std::pair<std::string_view, std::vector<std::string>*>{"moved ", &journal.moved},
              {"created ", &journal.created}}) {
            if (line.substr(0, prefix.size()) == prefix) {
                const std::optional<std::string> name = Unescape(line.substr(prefix.size()));
                if (!name || name->empty()) {
                    return false;
                }
                names->push_back(*name);
                return true;
            }
        }
        return false;
    };
    for (std::size_t i = 2; i + 1 < lines.size(); ++i) {
        if (!take(lines[i])) {
            return std::nullopt;
        }
    }
    return journal;
}

std::optional<std::string> JournalNameFault(std::string_view name, std::string_view installDir,
                                            std::string_view sysstr) {
    const std::string shown = "\"" + ShownName(Escape(name)) + "\"";
    if (!IsPlainEntryName(name)) {
        return shown + " is not a plain entry name";
    }
    if (const auto fault = EntryPathFault({std::string(name)}, installDir, sysstr)) {
        return shown + " cannot stand in the install directory: " + *fault;
    }
    for (std::string_view own : kMachineryNames) {
        if (SameEntryName(name, own, NameRuleFor(sysstr))) {
            return shown + " is the install directory's own \"" + std::string(own) + "\"";
        }
    }
    return std::nullopt;
}
