/*
 * Turns a build setting into a program and arguments for RunProcess; lastArgument joins after the
 * split, so its spaces survive.
 */
#include "command_line.h"

std::vector<std::string> SplitCommandLine(const std::string& setting) {
    std::vector<std::string> words;
    const char* const blanks = " \t";
    for (auto start = setting.find_first_not_of(blanks); start != std::string::npos;) {
        // For "open -W", end is 4 and start becomes 5; then end is npos, substr takes the rest and
        // the next search ends the loop.
        const auto end = setting.find_first_of(blanks, start);
        words.push_back(setting.substr(start, end - start));
        start = setting.find_first_not_of(blanks, end);
    }
    return words;
}

ProcessResult RunCommandWith(const std::string& setting, const std::string& lastArgument,
                             const std::filesystem::path& workingDir,
                             const std::function<void()>& started) {
    std::vector<std::string> words = SplitCommandLine(setting);
    if (words.empty()) {
        ProcessResult none;
        none.error = "no command is set";
        return none;
    }
    // Taken before the erase, which shifts the next word to the front.
    const std::filesystem::path program = std::filesystem::u8path(words.front());
    words.erase(words.begin());
    words.push_back(lastArgument);
    return RunProcess(program, words, workingDir, started);
}
