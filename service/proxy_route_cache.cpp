/*
 * Looks answers up under one mutex that stays locked while `find` runs, so callers with other keys
 * wait too, and `find` must not call back into the same cache.
 */
#include "proxy_route_cache.h"

std::optional<ScriptAnswer> ProxyRouteCache::answer(const std::string& key, const Find& find) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_networkChanged()) {
        m_answers.clear();
    }
    if (const auto kept = m_answers.find(key); kept != m_answers.end()) {
        return kept->second;
    }
    std::optional<ScriptAnswer> found = find();
    m_answers.emplace(key, found);
    return found;
}

void ProxyRouteCache::forget() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answers.clear();
}
