// How Windows reads its proxy lists, those of the Internet Options and those a configuration
// script answers: which entry serves https, and which hosts bypass the proxy.
#pragma once

#include <string>

// The proxy for https addresses in `list`, whose entries are separated by semicolons or spaces:
// "https=host:port" among entries per scheme, else the first "host:port" that serves every
// scheme. Empty when the list names none, or names DIRECT first (a script's direct connection).
std::string HttpsProxyEntry(const std::string& list);

// True when the bypass list `list` names the https address of `host` and `port`. Its entries,
// separated by semicolons or spaces, are host names or addresses in which "*" stands for any run
// of characters, each optionally with "https://" before it or ":port" after it; "<local>" names
// every host without a dot. Compared without regard to case.
bool BypassesProxy(const std::string& list, const std::string& host, unsigned port);
