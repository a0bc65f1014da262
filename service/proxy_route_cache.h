// What the proxy configuration script answered, kept for as long as the network stays the same:
// finding the script (automatic detection above all) may take seconds on every request, while
// the route to the service changes only with the network. A failed request forgets it too,
// since the route may be what failed.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

// A script's answer: its proxy list (empty for a direct connection) and its bypass list.
struct ScriptAnswer {
    std::string proxies;
    std::string bypass;
};

class ProxyRouteCache {
  public:
    // What `find` gives, which is nothing when no script could be found, fetched or run.
    using Find = std::function<std::optional<ScriptAnswer>()>;

    // `networkChanged` is asked at each use; true when the network changed since it was last
    // asked.
    explicit ProxyRouteCache(std::function<bool()> networkChanged)
        : m_networkChanged(std::move(networkChanged)) {}

    // The answer kept for `key` (the settings and the address asked about), else the one `find`
    // gives, which is kept, nothing included: a network without a script answers the same way
    // each time, and slowly. Callers for the same key wait for one `find`.
    std::optional<ScriptAnswer> answer(const std::string& key, const Find& find);

    // Forgets every answer, so that the next request asks again.
    void forget();

  private:
    std::mutex m_mutex;
    const std::function<bool()> m_networkChanged;
    std::map<std::string, std::optional<ScriptAnswer>> m_answers;
};
