// The fault texts, in UTF-8, in the order of the keys of FaultMsg.
#include "fault_texts.h"

const FaultTable englist_faults = {
    /* The_update_could_not_be_installed */ "The update could not be installed.",
    /* The_installed_versions_could_not_be_checked */
    "The installed versions could not be checked.",
    /* Your_working_installation_is_unchanged */ "Your working installation is unchanged.",
    /* Reason */ "Reason:",
    /* This_folder_is_a_link_to_another_place */
    "This folder is a link to another place, so the updater does not use it:",
    /* Other_accounts_of_this_computer_can_change_this_folder */
    "Other accounts of this computer can change this folder, so the updater does not use it:",
    /* An_administrator_must_delete_it_or_give_it_the_access_list */
    "An administrator must delete it so that the updater makes it anew, or give it the access list "
    "that the updater's Windows documentation shows.",
};

const FaultTable polish_faults = {
    /* The_update_could_not_be_installed */ "Nie udało się zainstalować aktualizacji.",
    /* The_installed_versions_could_not_be_checked */
    "Nie udało się sprawdzić zainstalowanych wersji.",
    /* Your_working_installation_is_unchanged */
    "Dotychczasowa instalacja pozostała bez zmian.",
    /* Reason */ "Przyczyna:",
    /* This_folder_is_a_link_to_another_place */
    "Ten folder jest odnośnikiem do innego miejsca, więc aktualizator go nie używa:",
    /* Other_accounts_of_this_computer_can_change_this_folder */
    "Inne konta tego komputera mogą zmieniać ten folder, więc aktualizator go nie używa:",
    /* An_administrator_must_delete_it_or_give_it_the_access_list */
    "Administrator musi go usunąć, aby aktualizator utworzył go na nowo, albo nadać mu listę "
    "uprawnień podaną w dokumentacji aktualizatora dla systemu Windows.",
};

const FaultTable romanian_faults = {
    /* The_update_could_not_be_installed */ "Actualizarea nu a putut fi instalată.",
    /* The_installed_versions_could_not_be_checked */
    "Versiunile instalate nu au putut fi verificate.",
    /* Your_working_installation_is_unchanged */ "Instalarea existentă a rămas neschimbată.",
    /* Reason */ "Motiv:",
    /* This_folder_is_a_link_to_another_place */
    "Acest dosar este o legătură către alt loc, așa că actualizatorul nu îl folosește:",
    /* Other_accounts_of_this_computer_can_change_this_folder */
    "Alte conturi ale acestui computer pot modifica acest dosar, așa că actualizatorul nu îl "
    "folosește:",
    /* An_administrator_must_delete_it_or_give_it_the_access_list */
    "Un administrator trebuie să îl șteargă, pentru ca actualizatorul să îl creeze din nou, sau să "
    "îi dea lista de acces arătată în documentația pentru Windows a actualizatorului.",
};

const FaultTable danish_faults = {
    /* The_update_could_not_be_installed */ "Opdateringen kunne ikke installeres.",
    /* The_installed_versions_could_not_be_checked */
    "De installerede versioner kunne ikke kontrolleres.",
    /* Your_working_installation_is_unchanged */ "Den eksisterende installation er uændret.",
    /* Reason */ "Årsag:",
    /* This_folder_is_a_link_to_another_place */
    "Denne mappe er et link til et andet sted, så opdateringsprogrammet bruger den ikke:",
    /* Other_accounts_of_this_computer_can_change_this_folder */
    "Andre konti på denne computer kan ændre denne mappe, så opdateringsprogrammet bruger den "
    "ikke:",
    /* An_administrator_must_delete_it_or_give_it_the_access_list */
    "En administrator skal slette den, så opdateringsprogrammet opretter den på ny, eller give den "
    "den adgangsliste, som opdateringsprogrammets Windows-dokumentation viser.",
};

const FaultTable german_faults = {
    /* The_update_could_not_be_installed */ "Das Update konnte nicht installiert werden.",
    /* The_installed_versions_could_not_be_checked */
    "Die installierten Versionen konnten nicht geprüft werden.",
    /* Your_working_installation_is_unchanged */ "Die bisherige Installation ist unverändert.",
    /* Reason */ "Ursache:",
    /* This_folder_is_a_link_to_another_place */
    "Dieser Ordner ist eine Verknüpfung zu einem anderen Ort, daher verwendet das Update-Programm "
    "ihn nicht:",
    /* Other_accounts_of_this_computer_can_change_this_folder */
    "Andere Konten dieses Computers können diesen Ordner ändern, daher verwendet das "
    "Update-Programm ihn nicht:",
    /* An_administrator_must_delete_it_or_give_it_the_access_list */
    "Ein Administrator muss ihn löschen, damit das Update-Programm ihn neu anlegt, oder ihm die "
    "Zugriffsliste geben, die die Windows-Dokumentation des Update-Programms zeigt.",
};

const FaultTable& FaultTextsFor(const MessageTable& table) {
    if (&table == &polish) {
        return polish_faults;
    }
    if (&table == &romanian) {
        return romanian_faults;
    }
    if (&table == &danish) {
        return danish_faults;
    }
    if (&table == &german) {
        return german_faults;
    }
    return englist_faults;
}
