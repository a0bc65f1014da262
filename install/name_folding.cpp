/*
 * Turns an entry name into a key under a file system's rule, so that comparing two names comes
 * down to comparing two strings. FoldName decodes the name to code points, maps them as the rule
 * asks and encodes the result; the macOS rules go through Nfd first, which splits characters with
 * Decompose and then orders their marks. The mappings come from constant tables searched by
 * bisection, so those tables must stay sorted by code point.
 */
#include "name_folding.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "name_folding_tables.h"
#include "text_file.h"

namespace {

// A character without an entry maps to itself, so the table needs to list only those that change.
char32_t Mapped(const CodeMapping* table, std::size_t size, char32_t c) {
    const CodeMapping* end = table + size;
    const CodeMapping* found = std::lower_bound(
        table, end, c, [](const CodeMapping& m, char32_t x) { return m.from < x; });
    return found != end && found->from == c ? found->to : c;
}

// Finds the first range that ends at or after `c`, then checks that it also starts by then; a
// character in a gap between ranges has class 0, a starter.
std::uint8_t CombiningClass(char32_t c) {
    const CombiningClassRange* end = kCombiningClasses + kCombiningClassesSize;
    const CombiningClassRange* found =
        std::lower_bound(kCombiningClasses, end, c,
                         [](const CombiningClassRange& r, char32_t x) { return r.last < x; });
    return found != end && found->first <= c ? found->combiningClass : 0;
}

// Hangul syllables decompose by arithmetic (The Unicode Standard, section 3.12).
constexpr char32_t kHangulFirst = 0xAC00;
constexpr char32_t kHangulCount = 11172;
constexpr char32_t kLeadingFirst = 0x1100;
constexpr char32_t kVowelFirst = 0x1161;
// One before the first trailing consonant: a trailing index of 0 means the syllable has none, and
// the count of 28 includes that case.
constexpr char32_t kTrailingFirst = 0x11A7;
constexpr char32_t kVowelCount = 21;
constexpr char32_t kTrailingCount = 28;

void Decompose(char32_t c, std::u32string& out) {
    if (c >= kHangulFirst && c < kHangulFirst + kHangulCount) {
        // U+D55C has index 10588: 10588 / 588 = 18 gives U+1112, the remainder 4 / 28 = 0 gives
        // U+1161, and 10588 % 28 = 4 gives U+11AB.
        const char32_t index = c - kHangulFirst;
        out += kLeadingFirst + index / (kVowelCount * kTrailingCount);
        out += kVowelFirst + index % (kVowelCount * kTrailingCount) / kTrailingCount;
        if (index % kTrailingCount != 0) {
            out += kTrailingFirst + index % kTrailingCount;
        }
        return;
    }
    // The result is not looked up again, so a table entry has to hold the full decomposition.
    const Decomposition* end = kCanonicalDecompositions + kCanonicalDecompositionsSize;
    const Decomposition* found =
        std::lower_bound(kCanonicalDecompositions, end, c,
                         [](const Decomposition& d, char32_t x) { return d.from < x; });
    if (found != end && found->from == c) {
        out.append(kDecomposedCodePoints + found->offset, found->length);
    } else {
        out += c;
    }
}

// Normalization form D: every character decomposed, and each run of combining marks in the
// canonical order of their classes.
std::u32string Nfd(const std::u32string& text) {
    std::u32string out;
    for (char32_t c : text) {
        Decompose(c, out);
    }
    for (auto run = out.begin(); run != out.end();) {
        if (CombiningClass(*run) == 0) {
            ++run;
            continue;
        }
        const auto runEnd =
            std::find_if(run, out.end(), [](char32_t c) { return CombiningClass(c) == 0; });
        // The sort must be stable: marks of equal class keep their order, because swapping them
        // would make a different name.
        std::stable_sort(run, runEnd, [](char32_t a, char32_t b) {
            return CombiningClass(a) < CombiningClass(b);
        });
        run = runEnd;
    }
    return out;
}

std::u32string CaseFolded(std::u32string text) {
    for (char32_t& c : text) {
        c = Mapped(kSimpleCaseFolding, kSimpleCaseFoldingSize, c);
    }
    return text;
}

}  // namespace

NameRule NameRuleFor(std::string_view sysstr) {
    if (sysstr == "Windows") {
        return NameRule::WindowsUpperCase;
    }
    return sysstr == "Darwin" ? NameRule::DarwinFolded : NameRule::Exact;
}

NameRule VolumeNameRule(const std::filesystem::path& dir, std::string_view sysstr) {
    const NameRule rule = NameRuleFor(sysstr);
    // An empty answer does not equal true, so an unknown volume keeps the folding rule.
    if (rule == NameRule::DarwinFolded && VolumeIsCaseSensitive(dir) == true) {
        return NameRule::DarwinCaseSensitive;
    }
    return rule;
}

std::string FoldName(std::string_view name, NameRule rule) {
    if (rule == NameRule::Exact) {
        return std::string(name);
    }
    // Bytes that do not decode become their own key, before any table is consulted.
    std::optional<std::u32string> text = DecodeUtf8Strict(name);
    if (!text) {
        return std::string(name);
    }
    switch (rule) {
        case NameRule::WindowsUpperCase:
            for (char32_t& c : *text) {
                c = Mapped(kBmpUpperCase, kBmpUpperCaseSize, c);
            }
            break;
        case NameRule::DarwinFolded:
            // Unicode's canonical caseless match would decompose the folded text once more; with
            // simple folding that changes nothing, which the table generator checks: no folded
            // character decomposes, and the one that changes class (U+0345) becomes a starter.
            *text = CaseFolded(Nfd(*text));
            break;
        case NameRule::DarwinCaseSensitive:
            *text = Nfd(*text);
            break;
        case NameRule::Exact:
            break;
    }
    return EncodeUtf8(*text);
}

bool SameEntryName(std::string_view a, std::string_view b, NameRule rule) {
    return FoldName(a, rule) == FoldName(b, rule);
}
