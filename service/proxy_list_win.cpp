/*
 * Splits Windows proxy and bypass lists into entries, then either picks the proxy that serves
 * https or tests each bypass entry against a host and port. Entries are views into the caller's
 * list, so that string must outlive them; only the chosen proxy is copied out. Letter case is
 * ignored for ASCII letters alone.
 */
#include "proxy_list_win.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace {

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return Lower(x) == Lower(y); });
}

std::vector<std::string_view> Entries(std::string_view list) {
    std::vector<std::string_view> entries;
    std::size_t start = 0;
    // Each pass moves `start` past a separator, and empty pieces are skipped: "a; b" gives "a", an
    // empty piece at index 2, then "b", after which `start` is 5 and the loop ends.
    while (start <= list.size()) {
        std::size_t end = list.find_first_of("; \t", start);
        if (end == std::string_view::npos) {
            end = list.size();
        }
        if (end > start) {
            entries.push_back(list.substr(start, end - start));
        }
        start = end + 1;
    }
    return entries;
}

// `pattern` against all of `text`, "*" standing for any run of characters, by the greedy
// backtracking that needs to go back to the last star only.
bool Matches(std::string_view pattern, std::string_view text) {
    std::size_t p = 0;
    std::size_t t = 0;
    std::size_t star = std::string_view::npos;
    std::size_t resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && Lower(pattern[p]) == Lower(text[t])) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            // Let the last star swallow one more character and retry what follows it. With "*.a.b"
            // against "x.a.a.b", the first try fails at the second "a"; the star then grows to
            // "x.a" and the rest matches.
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    // The text is used up, so what remains of the pattern may only be stars, which match nothing.
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

bool EntryBypasses(std::string_view entry, const std::string& host, unsigned port) {
    if (EqualsIgnoringCase(entry, "<local>")) {
        // The colon test keeps IPv6 addresses such as "::1" out, which have no dot but are not
        // local names.
        return host.find_first_of(".:") == std::string::npos;
    }
    if (const std::size_t scheme = entry.find("://"); scheme != std::string_view::npos) {
        if (!EqualsIgnoringCase(entry.substr(0, scheme), "https")) {
            return false;
        }
        entry.remove_prefix(scheme + 3);
    }
    std::string_view name = entry;
    std::string_view portText;
    if (!entry.empty() && entry.front() == '[') {
        // An IPv6 address, in brackets so that its colons do not read as a port.
        const std::size_t close = entry.find(']');
        if (close == std::string_view::npos) {
            return false;
        }
        // "[::1]:443" gives the name "::1" and the port "443", so `host` must come without
        // brackets to match.
        name = entry.substr(1, close - 1);
        if (close + 1 < entry.size()) {
            if (entry[close + 1] != ':') {
                return false;
            }
            portText = entry.substr(close + 2);
        }
    } else if (const std::size_t colon = entry.rfind(':'); colon != std::string_view::npos) {
        name = entry.substr(0, colon);
        portText = entry.substr(colon + 1);
    }
    // An empty port or "*" fits every port; anything else is compared as text.
    if (!portText.empty() && portText != "*" && portText != std::to_string(port)) {
        return false;
    }
    return Matches(name, host);
}

}  // namespace

std::string HttpsProxyEntry(const std::string& list) {
    std::string_view everyScheme;
    for (const std::string_view entry : Entries(list)) {
        const std::size_t equals = entry.find('=');
        if (equals == std::string_view::npos) {
            // Only the first entry without a scheme is kept, and the search goes on, since a later
            // "https=" entry wins: "a:1;b:2;https=c:3" gives "c:3", and without its last entry
            // "a:1".
            if (everyScheme.empty()) {
                everyScheme = entry;
            }
        } else if (EqualsIgnoringCase(entry.substr(0, equals), "https")) {
            return std::string(entry.substr(equals + 1));
        }
    }
    if (EqualsIgnoringCase(everyScheme, "DIRECT")) {
        return {};
    }
    return std::string(everyScheme);
}

bool BypassesProxy(const std::string& list, const std::string& host, unsigned port) {
    const std::vector<std::string_view> entries = Entries(list);
    return std::any_of(entries.begin(), entries.end(),
                       [&](std::string_view entry) { return EntryBypasses(entry, host, port); });
}
