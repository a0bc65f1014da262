#include "local_service.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "release_signature.h"
#include "served_manifest.h"
#include "sha256.h"

namespace {

constexpr char kDriverDocument[] = "nV420CoordinatorUpdateToolUSBDriver";

// The version documents and the driver record: the answers that name other addresses.
bool IsCatalogue(const std::filesystem::path& file) {
    const std::string name = file.filename().string();
    return name == "nv420ToolVersion" || name == "nv420ToolMacVersion" || name == kDriverDocument;
}

std::string Reason(int code) {
    static const std::map<int, std::string> reasons = {
        {100, "Continue"},           {200, "OK"},
        {206, "Partial Content"},    {416, "Range Not Satisfiable"},
        {301, "Moved Permanently"},  {302, "Found"},
        {303, "See Other"},          {307, "Temporary Redirect"},
        {308, "Permanent Redirect"}, {400, "Bad Request"},
        {404, "Not Found"},          {500, "Internal Server Error"},
    };
    const auto it = reasons.find(code);
    return it == reasons.end() ? "Unknown" : it->second;
}

std::string PercentDecoded(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() &&
            std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::map<std::string, std::string> ParseQuery(const std::string& query) {
    std::map<std::string, std::string> values;
    std::istringstream in(query);
    std::string pair;
    while (std::getline(in, pair, '&')) {
        const std::size_t equals = pair.find('=');
        if (equals != std::string::npos) {
            values[PercentDecoded(pair.substr(0, equals))] =
                PercentDecoded(pair.substr(equals + 1));
        }
    }
    return values;
}

void Replace(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// The value of a request header, its name compared without case, or nothing.
std::optional<std::string> RequestHeader(const std::string& head, const std::string& name) {
    std::istringstream in(head);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const std::size_t colon = line.find(':');
        if (colon != name.size()) {
            continue;
        }
        if (std::equal(name.begin(), name.end(), line.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            })) {
            std::size_t start = colon + 1;
            while (start < line.size() && line[start] == ' ') {
                ++start;
            }
            return line.substr(start);
        }
    }
    return std::nullopt;
}

// The first byte of "Range: bytes=N-", the one form the updater sends; nothing for any other.
std::optional<std::size_t> RangeStart(const std::string& head) {
    const auto range = RequestHeader(head, "Range");
    if (!range || range->rfind("bytes=", 0) != 0 || range->size() < 8 || range->back() != '-') {
        return std::nullopt;
    }
    const std::string digits = range->substr(6, range->size() - 7);
    if (digits.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(std::stoull(digits));
}

bool Send(TlsConnection& connection, int code, const std::string& body,
          const std::string& extraHeaders = "") {
    return connection.Write("HTTP/1.1 " + std::to_string(code) + " " + Reason(code) +
                            "\r\nContent-Length: " + std::to_string(body.size()) +
                            "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body);
}

}  // namespace

LocalService::LocalService(Config config)
    : m_config(std::move(config)),
      m_server(std::make_unique<TlsServer>(m_config.certFile, m_config.keyFile, m_config.port,
                                           [this](TlsConnection& c) { Handle(c); })) {}

std::string LocalService::host() const {
    return "localhost:" + std::to_string(port());
}

std::string LocalService::base() const {
    return "https://" + host();
}

std::vector<ReceivedRequest> LocalService::Requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void LocalService::Handle(TlsConnection& connection) {
    const auto head = connection.ReadHead(64 * 1024);
    if (!head) {
        return;
    }
    // "GET /path?query HTTP/1.1"
    const std::size_t start = head->find(' ');
    const std::size_t end = head->find(' ', start + 1);
    if (start == std::string::npos || end == std::string::npos) {
        Send(connection, 400, "bad request line\n");
        return;
    }
    const std::string target = head->substr(start + 1, end - start - 1);
    const std::size_t question = target.find('?');
    const std::string path = target.substr(0, question);
    const std::string query = question == std::string::npos ? "" : target.substr(question + 1);
    if (path.rfind("/_control/", 0) == 0) {
        Control(connection, path, query);
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back({target, *head});
    }
    Answer(connection, path, *head);
}

void LocalService::Control(TlsConnection& connection, const std::string& path,
                           const std::string& query) {
    if (path == "/_control/clear") {
        ClearFaults();
        Send(connection, 200, "ok\n");
    } else if (path == "/_control/requests") {
        std::string lines;
        for (const ReceivedRequest& request : Requests()) {
            lines += request.target + "\n";
        }
        Send(connection, 200, lines);
    } else if (path == "/_control/fault") {
        try {
            const auto values = ParseQuery(query);
            const auto faultPath = values.find("path");
            if (faultPath == values.end()) {
                throw std::invalid_argument("path is missing");
            }
            AddFault(faultPath->second, FaultFromQuery(values));
            Send(connection, 200, "ok\n");
        } catch (const std::exception& e) {
            Send(connection, 400, std::string(e.what()) + "\n");
        }
    } else {
        Send(connection, 404, "unknown control\n");
    }
}

void LocalService::Answer(TlsConnection& connection, const std::string& path,
                          const std::string& request) {
    const std::optional<Fault> fault = m_faults.Take(path);
    const FaultKind kind = fault ? fault->kind : FaultKind::Status;
    if (fault) {
        switch (kind) {
            case FaultKind::Drop:
                return;
            case FaultKind::Status:
                Send(connection, fault->code, "status " + std::to_string(fault->code) + "\n");
                return;
            case FaultKind::Redirect:
                Send(connection, fault->code, "", "Location: " + fault->to + "\r\n");
                return;
            case FaultKind::RedirectBody:
                if (connection.Write("HTTP/1.1 " + std::to_string(fault->code) + " " +
                                     Reason(fault->code) + "\r\nLocation: " + fault->to +
                                     "\r\nConnection: close\r\n\r\n")) {
                    SendForEver(connection, std::string(64 * 1024, 'r'));
                }
                return;
            case FaultKind::EndlessHead:
                if (fault->code < 200) {
                    std::string answers;
                    for (int i = 0; i < 1000; ++i) {
                        answers += "HTTP/1.1 " + std::to_string(fault->code) + " " +
                                   Reason(fault->code) + "\r\n\r\n";
                    }
                    SendForEver(connection, answers);
                } else if (connection.Write("HTTP/1.1 " + std::to_string(fault->code) + " " +
                                            Reason(fault->code) + "\r\n")) {
                    SendForEver(connection, "X-Filler: " + std::string(1000, 'h') + "\r\n");
                }
                return;
            case FaultKind::StallHeaders:
                if (!m_server->Pause(fault->delay)) {
                    return;
                }
                break;
            default:
                break;
        }
    }

    std::filesystem::path file = m_config.root;
    for (const auto& part : std::filesystem::path(path).relative_path()) {
        if (part == "..") {
            Send(connection, 404, "not found\n");
            return;
        }
        file /= part;
    }
    std::error_code error;  // a name too long for the system, say
    std::string body;
    if (std::filesystem::is_regular_file(file, error)) {
        body = Served(file);
    } else if (const auto manifest = SignedManifest(file)) {
        body = *manifest;
    } else {
        Send(connection, 404, "not found\n");
        return;
    }

    int status = 200;
    std::string rangeHeaders;
    if (!IsCatalogue(file) && file.extension() != ".sig") {
        // Validators of the bytes served, as a file server gives them: they change when the
        // file does. The date is made from the bytes too, one per second of a day in 2000.
        const std::string hash = Sha256Hex(body);
        const std::string tag = "\"" + hash.substr(0, 16) + "\"";
        const unsigned long second = std::stoul(hash.substr(0, 5), nullptr, 16) % 86400;
        char date[64];
        std::snprintf(date, sizeof date, "Sat, 01 Jan 2000 %02lu:%02lu:%02lu GMT", second / 3600,
                      second / 60 % 60, second % 60);
        std::vector<std::string> validators;
        switch (kind) {
            case FaultKind::NoValidator:
                break;
            case FaultKind::LastModifiedOnly:
                validators.push_back(date);
                rangeHeaders += std::string("Last-Modified: ") + date + "\r\n";
                break;
            case FaultKind::WeakValidator:
                rangeHeaders += "ETag: W/" + tag + "\r\n";
                break;
            case FaultKind::OtherValidator:
                rangeHeaders += "ETag: \"changed\"\r\n";
                break;
            default:
                validators.push_back(tag);
                validators.push_back(date);
                rangeHeaders += "ETag: " + tag + "\r\nLast-Modified: " + date + "\r\n";
                break;
        }
        rangeHeaders += "Accept-Ranges: bytes\r\n";
        const auto from = RangeStart(request);
        if (from && kind != FaultKind::IgnoreRange) {
            const std::string total = std::to_string(body.size());
            if (kind == FaultKind::Unsatisfiable || *from >= body.size()) {
                Send(connection, 416, "", "Content-Range: bytes */" + total + "\r\n");
                return;
            }
            const auto ifRange = RequestHeader(request, "If-Range");
            if (!ifRange || kind == FaultKind::OtherValidator ||
                std::find(validators.begin(), validators.end(), *ifRange) != validators.end()) {
                status = 206;
                std::string contentRange = fault && kind == FaultKind::WrongRange ? fault->to : "";
                if (contentRange.empty()) {
                    const std::size_t start = *from + (kind == FaultKind::WrongRange ? 1 : 0);
                    contentRange = "bytes " + std::to_string(start) + "-" +
                                   std::to_string(body.size() - 1) + "/" + total;
                }
                rangeHeaders += "Content-Range: " + contentRange + "\r\n";
                // A wrong range brings the bytes it names, as a server mixing up offsets would.
                const std::size_t start =
                    kind == FaultKind::WrongRange && (!fault || fault->to.empty()) ? *from + 1
                                                                                   : *from;
                body = body.substr(std::min(start, body.size()));
            }
        }
    }

    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) +
                       "\r\nConnection: close\r\nContent-Type: ";
    head += IsCatalogue(file) ? "application/json" : "application/octet-stream";
    head += "\r\n" + rangeHeaders;
    if (!fault || (kind != FaultKind::NoLength && kind != FaultKind::BadLength &&
                   kind != FaultKind::Endless)) {
        head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    }
    if (kind == FaultKind::BadLength) {
        head += "Content-Length: " + (fault->to.empty() ? std::string("many") : fault->to) + "\r\n";
    } else if (kind == FaultKind::TwoLengths) {
        // Named in lower case: a client that compared names with their case would miss the
        // conflict.
        head +=
            "content-length: " + (fault->to.empty() ? std::to_string(body.size() + 1) : fault->to) +
            "\r\n";
    }
    head += "\r\n";
    if (!fault) {
        connection.Write(head + body);
        return;
    }
    if (kind == FaultKind::TrickleHead) {
        const std::size_t piece = std::max<std::size_t>(fault->bytes.value_or(1), 1);
        for (std::size_t at = 0; at < head.size(); at += piece) {
            if (!m_server->Pause(fault->delay) || !connection.Write(head.substr(at, piece))) {
                return;
            }
        }
        connection.Write(body);
        return;
    }
    if (!connection.Write(head)) {
        return;
    }
    if (kind == FaultKind::Endless) {
        SendForEver(connection, std::string(64 * 1024, 'x'));
        return;
    }
    const std::size_t part = std::min(fault->bytes.value_or(body.size() / 2), body.size());
    switch (kind) {
        case FaultKind::StallBody:
            if (connection.Write(body.substr(0, part)) && m_server->Pause(fault->delay)) {
                connection.Write(body.substr(part));
            }
            break;
        case FaultKind::Truncate:
            connection.Write(body.substr(0, part));
            break;
        case FaultKind::Trickle: {
            const std::size_t piece = std::max<std::size_t>(fault->bytes.value_or(1), 1);
            for (std::size_t at = 0; at < body.size(); at += piece) {
                if (!m_server->Pause(fault->delay) || !connection.Write(body.substr(at, piece))) {
                    break;
                }
            }
            break;
        }
        default:
            connection.Write(body);
            break;
    }
}

std::string LocalService::Served(const std::filesystem::path& file) const {
    std::ifstream in(file, std::ios::binary);
    std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (IsCatalogue(file)) {
        Replace(body, "{{base}}", base());
    }
    return body;
}

std::optional<std::string> LocalService::SignedManifest(const std::filesystem::path& file) const {
    const std::filesystem::path document = std::filesystem::path(file).replace_extension();
    std::error_code error;
    if (file.extension() != ".sig" || !IsCatalogue(document) || m_config.signingKeyFiles.empty() ||
        !std::filesystem::is_regular_file(document, error)) {
        return std::nullopt;
    }
    try {
        ServedCatalogue catalogue;
        catalogue.root = m_config.root;
        catalogue.base = base();
        catalogue.versionDocument = Served(document);
        catalogue.windows = document.filename() == "nv420ToolVersion";
        const std::filesystem::path driver = document.parent_path() / kDriverDocument;
        if (std::filesystem::is_regular_file(driver, error)) {
            catalogue.driverRecord = Served(driver);
        }
        std::ifstream serial(m_config.root / "release-serial");
        if (!(serial >> catalogue.serial)) {
            catalogue.serial = 1;
        }
        catalogue.expires = std::time(nullptr) + 90 * 24 * 3600;
        std::vector<std::string> keys;
        for (const std::string& keyFile : m_config.signingKeyFiles) {
            std::ifstream in(keyFile, std::ios::binary);
            keys.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return SignManifest(ServedManifestBody(catalogue), keys);
    } catch (const std::exception&) {
        // A catalogue the test spoiled on purpose: no manifest, as no maker would sign it.
        return std::nullopt;
    }
}

void LocalService::SendForEver(TlsConnection& connection, const std::string& piece) {
    while (m_server->Pause(std::chrono::milliseconds(0)) && connection.Write(piece)) {
    }
}
