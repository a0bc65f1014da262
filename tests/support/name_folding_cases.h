// Pairs of entry names and whether each system's file system takes them for one entry: one
// table for the folding itself, the install stage, the publisher and the check against
// Windows' own comparison.
#pragma once

#include <string>

struct NameFoldingCase {
    const char* why;
    std::string a;
    std::string b;
    bool linuxSame;                // one entry on Linux ("Linux")
    bool windowsSame;              // on NTFS ("Windows")
    bool darwinSame;               // on a macOS volume as it comes ("Darwin")
    bool caseSensitiveDarwinSame;  // on a case-sensitive macOS volume
    bool validUtf8 = true;
};

inline const NameFoldingCase kNameFoldingCases[] = {
    {"ASCII case", "files", "FILES", false, true, true, false},
    {"ASCII case in an extension", "readme.txt", "README.TXT", false, true, true, false},
    {"different letters", "files", "filed", false, false, false, false},
    {"Latin-1 case", "\xC3\x84mter", "\xC3\xA4mter", false, true, true, false},  // Ämter ämter
    {"precomposed and decomposed", "\xC3\x84mter", "A\xCC\x88mter", false, false, true, true},
    {"decomposed, other case", "a\xCC\x88mter", "\xC3\x84mter", false, false, true, false},
    {"Greek case", "\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x99\xCE\x91",  // ΣΟΦΙΑ
     "\xCF\x83\xCE\xBF\xCF\x86\xCE\xB9\xCE\xB1", false, true, true, false},
    {"Cyrillic case", "\xD0\x9F\xD0\xA0\xD0\x98", "\xD0\xBF\xD1\x80\xD0\xB8", false, true, true,
     false},                                                             // ПРИ при
    {"final sigma", "\xCF\x82", "\xCF\x83", false, false, true, false},  // ς σ
    {"sharp s does not expand",
     "Stra\xC3\x9F"
     "e",
     "STRASSE", false, false, false, false},
    // KELVIN SIGN is canonically "K"; Windows' table leaves it and makes "k" an ASCII "K".
    {"Kelvin sign", "\xE2\x84\xAA", "k", false, false, true, false},
    {"Ohm sign", "\xE2\x84\xA6", "\xCF\x89", false, false, true, false},  // Ω ω
    // Windows' table upper-cases only what lower-cases back: "ı", "ſ", "ς" and "ǅ" stay.
    {"dotless i", "\xC4\xB1", "I", false, false, false, false},
    {"long s", "\xC5\xBF", "S", false, false, true, false},                      // ſ S
    {"a titlecase digraph", "\xC7\x84", "\xC7\x85", false, false, true, false},  // Ǆ ǅ
    // Windows compares UTF-16 units; a character beyond the first plane keeps its case.
    {"Deseret case", "\xF0\x90\x90\x80", "\xF0\x90\x90\xA8", false, false, true, false},
    {"Hangul syllable and its letters", "\xED\x95\x9C", "\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB",
     false, false, true, true},  // 한
    {"combining marks in either order", "a\xCC\x81\xCC\xA3", "a\xCC\xA3\xCC\x81", false, false,
     true, true},
    {"capital I with dot and i with a dot mark", "\xC4\xB0", "i\xCC\x87", false, false, true,
     false},
    {"capital I with dot and plain i", "\xC4\xB0", "i", false, false, false, false},
    {"a ligature is not its letters", "\xEF\xAC\x80", "ff", false, false, false, false},  // ﬀ
    {"bytes that are not UTF-8",
     "\xFF"
     "A",
     "\xFF"
     "a",
     false, false, false, false, false},
};
