// The message box that names a failure on this computer: its texts in the five languages, kept
// apart from the pages' message tables, which hold exactly the pages' 26 texts.
#pragma once

#include <array>
#include <cstddef>

#include "message_tables.h"

enum class FaultMsg : std::size_t {
    The_update_could_not_be_installed,
    The_installed_versions_could_not_be_checked,
    Your_working_installation_is_unchanged,
    Reason,
    This_folder_is_a_link_to_another_place,
    Other_accounts_of_this_computer_can_change_this_folder,
    An_administrator_must_delete_it_or_give_it_the_access_list,
};

inline constexpr std::size_t kFaultMessageCount = 7;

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
