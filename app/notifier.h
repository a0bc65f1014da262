// A small publish-subscribe notifier: a named notification, without data, is delivered at once,
// on the raising thread, to every subscriber of that name.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class Notifier {
  public:
    using Handler = std::function<void()>;

    // Keeps a subscription alive; destroying it unsubscribes. A handler that another thread is
    // already running is not waited for, so subscribers and raisers share one thread in practice.
    class Subscription {
      public:
        Subscription() = default;
        Subscription(Subscription&& other) noexcept { *this = std::move(other); }
        Subscription& operator=(Subscription&& other) noexcept {
            Reset();
            m_owner = std::exchange(other.m_owner, nullptr);
            m_name = std::move(other.m_name);
            m_id = other.m_id;
            return *this;
        }
        ~Subscription() { Reset(); }

      private:
        friend class Notifier;
        Subscription(Notifier* owner, std::string name, unsigned long id)
            : m_owner(owner), m_name(std::move(name)), m_id(id) {}
        void Reset() {
            if (m_owner) {
                m_owner->Unsubscribe(m_name, m_id);
                m_owner = nullptr;
            }
        }

        Notifier* m_owner = nullptr;
        std::string m_name;
        unsigned long m_id = 0;
    };

    [[nodiscard]] Subscription Subscribe(const std::string& name, Handler handler) {
        std::lock_guard<std::mutex> lock(m_mutex);
        const unsigned long id = ++m_lastId;
        m_handlers[name].emplace_back(id, std::make_shared<Handler>(std::move(handler)));
        return Subscription(this, name, id);
    }

    // Calls every subscriber of `name` in the order they subscribed; a name nobody subscribed
    // to does nothing. Handlers run outside the lock, so they may subscribe or raise again.
    void Raise(const std::string& name) const {
        std::vector<std::shared_ptr<Handler>> handlers;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            const auto it = m_handlers.find(name);
            if (it == m_handlers.end()) {
                return;
            }
            for (const auto& entry : it->second) {
                handlers.push_back(entry.second);
            }
        }
        for (const auto& handler : handlers) {
            (*handler)();
        }
    }

  private:
    void Unsubscribe(const std::string& name, unsigned long id) {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto& entries = m_handlers[name];
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if (it->first == id) {
                entries.erase(it);
                break;
            }
        }
    }

    mutable std::mutex m_mutex;
    unsigned long m_lastId = 0;
    std::map<std::string, std::vector<std::pair<unsigned long, std::shared_ptr<Handler>>>>
        m_handlers;
};

// The program's one notifier; the main window subscribes to "networkError" on it.
inline Notifier& Notifications() {
    static Notifier notifier;
    return notifier;
}
