// Reads arbitrary bytes as an install journal, and folds its names by every rule, checking
// what any result must satisfy: a journal is read back as written, a name the recovery would
// act on is a plain entry name, and a folded name is a name of the same entry.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "install_journal.h"
#include "name_folding.h"
#include "text_file.h"
#include "update_plan.h"

namespace {

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void CheckFolding(const std::string& name) {
    for (NameRule rule : {NameRule::Exact, NameRule::WindowsUpperCase, NameRule::DarwinFolded,
                          NameRule::DarwinCaseSensitive}) {
        const std::string folded = FoldName(name, rule);
        Check(FoldName(folded, rule) == folded);
        Check(DecodeUtf8Strict(folded).has_value() == DecodeUtf8Strict(name).has_value());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    CheckFolding(text);
    const std::optional<InstallJournal> journal = ParseJournal(text);
    if (!journal) {
        return 0;
    }
    Check(ParseJournal(FormatJournal(*journal)) == journal);
    for (const auto* names : {&journal->moved, &journal->created}) {
        for (const std::string& name : *names) {
            CheckFolding(name);
            for (const char* sysstr : {"Windows", "Darwin", "Linux"}) {
                if (!JournalNameFault(name, "/home/u/Teval/nV420Updater", sysstr)) {
                    Check(IsPlainEntryName(name));
                }
            }
        }
    }
    return 0;
}
