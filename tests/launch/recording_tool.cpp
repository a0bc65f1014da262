/*
 * Generates a shell script that logs its own runs, and reads those logs back for the tests. The
 * constructor prepares the log directory and the executable script; each run then leaves a
 * directory with its arguments, working directory and standard input target, which runs() turns
 * into RecordedRun values. The two sides share only the file names and formats, so a change to one
 * needs the same change in the other.
 */
#include "recording_tool.h"

#include <algorithm>

#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Each part ends at a NUL, so an empty argument survives: "a", NUL, NUL gives "a" and "". Empty
// input gives no parts, and bytes after the last NUL are dropped.
std::vector<std::string> SplitNul(const std::string& bytes) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    for (auto end = bytes.find('\0'); end != std::string::npos; end = bytes.find('\0', start)) {
        parts.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string WithoutNewline(std::string s) {
    if (!s.empty() && s.back() == '\n') {
        s.pop_back();
    }
    return s;
}

}  // namespace

RecordingTool::RecordingTool(const fs::path& script, const fs::path& logDir, int exitStatus)
    : m_script(script), m_logDir(logDir) {
    fs::create_directories(logDir);
    // Each run writes into a fresh directory and moves a "done" marker (its finishing time) in
    // last, so a reader never sees half a run.
    const std::string log = logDir.string();
    WriteFile(script,
              "#!/bin/sh\n"
              "run=$(mktemp -d '" +
                  log +
                  "/run.XXXXXX') || exit 99\n"
                  "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$run/args\"\n"
                  "pwd -P > \"$run/cwd\"\n"
                  "readlink /proc/self/fd/0 > \"$run/stdin\"\n"
                  "date +%s%N > \"$run/.done\" && mv \"$run/.done\" \"$run/done\"\n"
                  "exit " +
                  std::to_string(exitStatus) + "\n");
    fs::permissions(script, fs::perms::owner_all);
}

std::vector<RecordedRun> RecordingTool::runs() const {
    std::vector<std::pair<std::string, RecordedRun>> found;
    for (const auto& entry : fs::directory_iterator(m_logDir)) {
        const fs::path run = entry.path();
        if (!fs::exists(run / "done")) {
            continue;
        }
        RecordedRun r{SplitNul(ReadFile(run / "args")), WithoutNewline(ReadFile(run / "cwd")),
                      WithoutNewline(ReadFile(run / "stdin"))};
        found.emplace_back(ReadFile(run / "done"), std::move(r));
    }
    // The marker holds seconds followed by nine nanosecond digits, so the strings have equal
    // length and text order is time order.
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<RecordedRun> result;
    for (auto& f : found) {
        result.push_back(std::move(f.second));
    }
    return result;
}
