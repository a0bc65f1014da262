// The fault texts, in UTF-8, in the order of the keys of FaultMsg.
#include "fault_texts.h"

const FaultTable englist_faults = {
    /* The_update_could_not_be_installed */ "The update could not be installed.",
    /* The_installed_versions_could_not_be_checked */
    "The installed versions could not be checked.",
    /* Your_working_installation_is_unchanged */ "Your working installation is unchanged.",
    /* Reason */ "Reason:",
};

const FaultTable polish_faults = {
    /* The_update_could_not_be_installed */ "Nie udało się zainstalować aktualizacji.",
    /* The_installed_versions_could_not_be_checked */
    "Nie udało się sprawdzić zainstalowanych wersji.",
    /* Your_working_installation_is_unchanged */
    "Dotychczasowa instalacja pozostała bez zmian.",
    /* Reason */ "Przyczyna:",
};

const FaultTable romanian_faults = {
    /* The_update_could_not_be_installed */ "Actualizarea nu a putut fi instalată.",
    /* The_installed_versions_could_not_be_checked */
    "Versiunile instalate nu au putut fi verificate.",
    /* Your_working_installation_is_unchanged */ "Instalarea existentă a rămas neschimbată.",
    /* Reason */ "Motiv:",
};

const FaultTable danish_faults = {
    /* The_update_could_not_be_installed */ "Opdateringen kunne ikke installeres.",
    /* The_installed_versions_could_not_be_checked */
    "De installerede versioner kunne ikke kontrolleres.",
    /* Your_working_installation_is_unchanged */ "Den eksisterende installation er uændret.",
    /* Reason */ "Årsag:",
};

const FaultTable german_faults = {
    /* The_update_could_not_be_installed */ "Das Update konnte nicht installiert werden.",
    /* The_installed_versions_could_not_be_checked */
    "Die installierten Versionen konnten nicht geprüft werden.",
    /* Your_working_installation_is_unchanged */ "Die bisherige Installation ist unverändert.",
    /* Reason */ "Ursache:",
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
