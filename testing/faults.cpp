#include "faults.h"

#include <stdexcept>

namespace {

long Number(const std::map<std::string, std::string>& query, const std::string& key,
            long fallback) {
    const auto it = query.find(key);
    if (it == query.end()) {
        return fallback;
    }
    std::size_t used = 0;
    const long value = std::stol(it->second, &used);
    if (used != it->second.size()) {
        throw std::invalid_argument(key + " is not a number: " + it->second);
    }
    return value;
}

FaultKind KindFromName(const std::string& name) {
    static const std::map<std::string, FaultKind> kinds = {
        {"status", FaultKind::Status},
        {"redirect", FaultKind::Redirect},
        {"stall-headers", FaultKind::StallHeaders},
        {"stall-body", FaultKind::StallBody},
        {"truncate", FaultKind::Truncate},
        {"no-length", FaultKind::NoLength},
        {"bad-length", FaultKind::BadLength},
        {"trickle", FaultKind::Trickle},
        {"trickle-head", FaultKind::TrickleHead},
        {"endless", FaultKind::Endless},
        {"redirect-body", FaultKind::RedirectBody},
        {"endless-head", FaultKind::EndlessHead},
        {"two-lengths", FaultKind::TwoLengths},
        {"drop", FaultKind::Drop},
        {"ignore-range", FaultKind::IgnoreRange},
        {"wrong-range", FaultKind::WrongRange},
        {"unsatisfiable", FaultKind::Unsatisfiable},
        {"no-validator", FaultKind::NoValidator},
        {"last-modified-only", FaultKind::LastModifiedOnly},
        {"weak-validator", FaultKind::WeakValidator},
        {"other-validator", FaultKind::OtherValidator},
    };
    const auto it = kinds.find(name);
    if (it == kinds.end()) {
        throw std::invalid_argument("unknown fault kind: " + name);
    }
    return it->second;
}

}  // namespace

Fault FaultFromQuery(const std::map<std::string, std::string>& query) {
    const auto kindName = query.find("kind");
    const FaultKind kind = KindFromName(kindName == query.end() ? "" : kindName->second);
    const auto to = query.find("to");
    Fault fault(kind,
                static_cast<int>(Number(
                    query, "code",
                    kind == FaultKind::Redirect || kind == FaultKind::RedirectBody ? 302 : 500)),
                to == query.end() ? "" : to->second);
    fault.delay = std::chrono::milliseconds(Number(query, "ms", 0));
    if (query.count("bytes")) {
        fault.bytes = static_cast<std::size_t>(Number(query, "bytes", 0));
    }
    fault.times = static_cast<int>(Number(query, "times", -1));
    return fault;
}

void FaultTable::Add(const std::string& path, Fault fault) {
    if (fault.times == 0) {
        return;
    }
    std::lock_guard lock(m_mutex);
    m_faults[path].push_back(std::move(fault));
}

void FaultTable::Clear() {
    std::lock_guard lock(m_mutex);
    m_faults.clear();
}

std::optional<Fault> FaultTable::Take(const std::string& path) {
    std::lock_guard lock(m_mutex);
    const auto it = m_faults.find(path);
    if (it == m_faults.end() || it->second.empty()) {
        return std::nullopt;
    }
    Fault& first = it->second.front();
    Fault taken = first;
    if (first.times > 0 && --first.times == 0) {
        it->second.erase(it->second.begin());
    }
    return taken;
}
