// The texts beyond the pages' 26, kept apart from the pages' message tables, which hold exactly
// those: the message box that names a failure on this computer, by its kind, and the line page
// 4 shows while it waits for another copy of the updater. In the five languages.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "local_fault.h"
#include "message_tables.h"

enum class FaultMsg : std::size_t {
    The_update_could_not_be_installed,
    The_installed_versions_could_not_be_checked,
    Your_working_installation_is_unchanged,
    Reason,
    The_update_failed_and_could_not_be_undone,
    Your_installation_will_be_restored_the_next_time_the_updater_starts,
    The_updater_cannot_write_to_its_install_folder,
    The_update_is_not_from_the_maker,
    Waiting_for_another_copy_of_the_updater,
    The_install_folder_holds_an_install_journal_that_the_updater_cannot_trust,
    The_install_folder_was_left_as_it_is,
    The_updater_does_not_use_its_install_folder,
    This_folder_is_a_link_to_another_place,
    Other_accounts_of_this_computer_can_change_this_folder,
    An_administrator_must_delete_it_or_give_it_the_access_list,
};

inline constexpr std::size_t kFaultMessageCount = 15;

using FaultTable = std::array<const char*, kFaultMessageCount>;

inline const char* Text(const FaultTable& table, FaultMsg key) {
    return table[static_cast<std::size_t>(key)];
}

extern const FaultTable englist_faults;
extern const FaultTable polish_faults;
extern const FaultTable romanian_faults;
extern const FaultTable danish_faults;
extern const FaultTable german_faults;

// The fault texts in the language of a message table; English for any other table.
const FaultTable& FaultTextsFor(const MessageTable& table);

// What the box says for a fault of `kind`: the kind's heading, then what became of the
// installation (unchanged, to be restored at the next start, or left as a journal nothing acts
// on found it), then `cause` after "Reason:".
std::string FaultBoxText(const FaultTable& texts, LocalFault kind, const std::string& cause);
