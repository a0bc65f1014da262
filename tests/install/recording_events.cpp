/*
 * Keeps the worker's calls as lines of text under one mutex and wakes a test that waits for the
 * worker to end or to wait for the lock. The calls that end a run go through End, which records
 * the line before it sets m_end, so a test that WaitForEnd wakes finds that line in Calls().
 */
#include "recording_events.h"

#include "time_scale.h"

void RecordingEvents::WaitingForOtherCopy(bool waiting) {
    // Record takes the mutex itself, and it is not recursive, so this call must come before the
    // lock below.
    Record(waiting ? "waiting for another copy" : "lock taken");
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Stays set once true, so a test that starts waiting after "lock taken" still returns.
    m_waiting = m_waiting || waiting;
    m_ended.notify_all();
}

void RecordingEvents::InstallationWhole() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    ++m_whole;
}

std::size_t RecordingEvents::WholeReports() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_whole;
}

bool RecordingEvents::Abandoned() const {
    ++m_polls;
    return m_abandoned;
}

void RecordingEvents::Abandon() {
    m_abandoned = true;
}

bool RecordingEvents::WaitForWaitOrEnd(std::chrono::seconds timeout) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_ended.wait_for(lock, Scaled(timeout), [this] { return m_waiting || m_end; });
}

void RecordingEvents::ResetGaugeProgress(std::uint64_t range) {
    Record("reset " + std::to_string(range));
}

void RecordingEvents::SetGaugeProgress(std::uint64_t amount) {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_progressCalls;
    // Amounts 10 and 20 in a row leave one "progress 30"; a call recorded between them ends the
    // run, and the sum starts anew.
    m_runSum = m_inRun ? m_runSum + amount : amount;
    if (m_inRun) {
        m_calls.back() = "progress " + std::to_string(m_runSum);
    } else {
        m_calls.push_back("progress " + std::to_string(m_runSum));
    }
    m_inRun = true;
}

void RecordingEvents::NetworkError() {
    End("networkError");
}

// The cause and kind are stored before End wakes the test, in a scope of their own because End
// locks the same mutex.
void RecordingEvents::LocalFailure(LocalFault kind, const std::string& cause) {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_cause = cause;
        m_kind = kind;
    }
    End("localFailure");
}

std::string RecordingEvents::Cause() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_cause;
}

LocalFault RecordingEvents::Kind() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_kind;
}

void RecordingEvents::NewerReleaseInstalled() {
    End("page 2");
}

void RecordingEvents::ShowReadyPage() {
    End("page 5");
}

bool RecordingEvents::WaitForEnd(std::chrono::seconds timeout) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_ended.wait_for(lock, Scaled(timeout), [this] { return m_end; });
}

std::vector<std::string> RecordingEvents::Calls() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
}

std::size_t RecordingEvents::ProgressCalls() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_progressCalls;
}

void RecordingEvents::Record(std::string call) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.push_back(std::move(call));
    m_inRun = false;
}

void RecordingEvents::End(std::string call) {
    Record(std::move(call));
    std::lock_guard<std::mutex> lock(m_mutex);
    m_end = true;
    m_ended.notify_all();
}
