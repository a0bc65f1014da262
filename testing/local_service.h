// A stand-in for the maker's update service on loopback, for the tests and the demo: it serves
// files from a folder under their URL paths over HTTPS, records every request, and injects the
// faults it is told to, in process or through its control address:
//   GET /_control/fault?path=P&kind=K[&code=N][&to=URL][&ms=N][&bytes=N][&times=N]
//   GET /_control/clear       removes every fault
//   GET /_control/requests    the request lines received so far, one per line
// In the version documents and the driver record, {{base}} stands for https://localhost:PORT.
// Every other file is served with a strong ETag and a Last-Modified made from its bytes, and
// "Range: bytes=N-" is answered with 206 and the rest when an If-Range names its validator (or
// none is sent), with 200 and the whole file when it names another, and with 416 when N is
// not inside the file; the faults ignore-range .. weak-validator spoil that.
// A version document's address followed by ".sig" answers with its release manifest, signed as
// it is served (the documents' hashes depend on the port) by the signing keys, with the serial
// in the root's "release-serial" (1 without it) and an expiry 90 days ahead; a file of that
// name in the root is served as it is instead.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "faults.h"
#include "test_certs.h"
#include "tls_server.h"

struct ReceivedRequest {
    std::string target;  // path and query as sent
    std::string head;    // the whole request head, request line included
};

class LocalService {
  public:
    struct Config {
        std::filesystem::path root;
        std::string certFile;
        std::string keyFile;
        std::uint16_t port = 0;  // 0 picks a free one
        // Private keys (PEM files) that sign the manifests; none leaves them unanswered.
        std::vector<std::string> signingKeyFiles = {TestKey("release.key")};
    };

    explicit LocalService(Config config);

    std::uint16_t port() const { return m_server->port(); }
    std::string host() const;  // localhost:PORT
    std::string base() const;  // https://localhost:PORT

    void AddFault(const std::string& path, Fault fault) { m_faults.Add(path, std::move(fault)); }
    void ClearFaults() { m_faults.Clear(); }
    std::vector<ReceivedRequest> Requests() const;

  private:
    void Handle(TlsConnection& connection);
    void Control(TlsConnection& connection, const std::string& path, const std::string& query);
    void Answer(TlsConnection& connection, const std::string& path, const std::string& request);
    // Writes `piece` again and again until the client goes or the service stops.
    void SendForEver(TlsConnection& connection, const std::string& piece);
    // The signed manifest of the version document at `documentFile`, or nothing.
    std::optional<std::string> SignedManifest(const std::filesystem::path& documentFile) const;
    std::string Served(const std::filesystem::path& file) const;

    Config m_config;
    FaultTable m_faults;
    mutable std::mutex m_mutex;
    std::vector<ReceivedRequest> m_requests;
    std::unique_ptr<TlsServer> m_server;  // last, so it stops before the rest goes
};
