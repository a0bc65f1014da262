// The fault texts, in UTF-8, in the order of the keys of FaultMsg.
#include "fault_texts.h"

// The position alone ties a text to its key: Text uses the enumerator's value as an unchecked
// index, so Reason, with value 3, reads the fourth string. The key names in the comments are
// labels no compiler compares. A new key therefore needs its text at the same place in all five
// tables, and kFaultMessageCount raised with it. A table with too few strings still compiles and
// ends in null pointers. That is also what a forgotten comma leads to: two neighbouring literals
// merge into one text and the later ones move up by one.
const FaultTable englist_faults = {
    /* The_update_could_not_be_installed */ "The update could not be installed.",
    /* The_installed_versions_could_not_be_checked */
    "The installed versions could not be checked.",
    /* Your_working_installation_is_unchanged */ "Your working installation is unchanged.",
    /* Reason */ "Reason:",
    /* The_update_failed_and_could_not_be_undone */ "The update failed and could not be undone.",
    /* Your_installation_will_be_restored_the_next_time_the_updater_starts */
    "Your installation will be restored the next time the updater starts.",
    /* The_updater_cannot_write_to_its_install_folder */
    "The updater cannot write to its install folder.",
    /* The_update_is_not_from_the_maker */ "The update is not from the maker.",
    /* Waiting_for_another_copy_of_the_updater */ "  Waiting for another copy of the updater...  ",
    /* The_install_folder_holds_an_install_journal_that_the_updater_cannot_trust */
    "The install folder holds an install journal that the updater cannot trust.",
    /* The_install_folder_was_left_as_it_is */ "The install folder was left as it is.",
    /* The_updater_does_not_use_its_install_folder */
    "The updater does not use its install folder.",
    /* This_folder_is_a_link_to_another_place */
    "This folder is a link to another place:",
    /* Other_accounts_of_this_computer_can_change_this_folder */
    "Other accounts of this computer can change this folder:",
    /* An_administrator_must_delete_it_or_give_it_the_access_list */
    "An administrator must delete it so that the updater makes it anew, or give it the access list "
    "that the updater's Windows documentation shows.",
};

// The translations say "the program" where the English texts say "the updater". Accented letters
// take more than one byte in UTF-8, so a text's strlen is larger than its number of letters: "ę"
// alone counts two. Neither Heading nor FaultBoxText picks the waiting line or the last three
// texts; the waiting line has two spaces at both ends, as many page labels do, while the box texts
// have none.
const FaultTable polish_faults = {
    /* The_update_could_not_be_installed */ "Nie udało się zainstalować aktualizacji.",
    /* The_installed_versions_could_not_be_checked */
    "Nie udało się sprawdzić zainstalowanych wersji.",
    /* Your_working_installation_is_unchanged */
    "Dotychczasowa instalacja pozostała bez zmian.",
    /* Reason */ "Przyczyna:",
    /* The_update_failed_and_could_not_be_undone */
    "Aktualizacja nie powiodła się i nie udało się jej cofnąć.",
    /* Your_installation_will_be_restored_the_next_time_the_updater_starts */
    "Instalacja zostanie przywrócona przy następnym uruchomieniu programu.",
    /* The_updater_cannot_write_to_its_install_folder */
    "Program nie może zapisywać w swoim folderze instalacji.",
    /* The_update_is_not_from_the_maker */ "Ta aktualizacja nie pochodzi od producenta.",
    /* Waiting_for_another_copy_of_the_updater */ "  Oczekiwanie na inną kopię programu...  ",
    /* The_install_folder_holds_an_install_journal_that_the_updater_cannot_trust */
    "Folder instalacji zawiera dziennik instalacji, któremu program nie może ufać.",
    /* The_install_folder_was_left_as_it_is */ "Folder instalacji pozostawiono w obecnym stanie.",
    /* The_updater_does_not_use_its_install_folder */
    "Program nie używa swojego folderu instalacji.",
    /* This_folder_is_a_link_to_another_place */
    "Ten folder jest odnośnikiem do innego miejsca:",
    /* Other_accounts_of_this_computer_can_change_this_folder */
    "Inne konta tego komputera mogą zmieniać ten folder:",
    /* An_administrator_must_delete_it_or_give_it_the_access_list */
    "Administrator musi go usunąć, aby program utworzył go na nowo, albo nadać mu listę uprawnień "
    "podaną w dokumentacji programu dla systemu Windows.",
};

// A text broken over two literals has no comma between them and keeps the separating space at the
// end of the first; without it the journal text here would read "aveaîncredere". Reason brings its
// own colon in all five tables, because FaultBoxText adds only a space after it.
const FaultTable romanian_faults = {
    /* The_update_could_not_be_installed */ "Actualizarea nu a putut fi instalată.",
    /* The_installed_versions_could_not_be_checked */
    "Versiunile instalate nu au putut fi verificate.",
    /* Your_working_installation_is_unchanged */ "Instalarea existentă a rămas neschimbată.",
    /* Reason */ "Motiv:",
    /* The_update_failed_and_could_not_be_undone */
    "Actualizarea a eșuat și nu a putut fi anulată.",
    /* Your_installation_will_be_restored_the_next_time_the_updater_starts */
    "Instalarea va fi restaurată la următoarea pornire a programului.",
    /* The_updater_cannot_write_to_its_install_folder */
    "Programul nu poate scrie în folderul său de instalare.",
    /* The_update_is_not_from_the_maker */ "Actualizarea nu provine de la producător.",
    /* Waiting_for_another_copy_of_the_updater */ "  Se așteaptă o altă copie a programului...  ",
    /* The_install_folder_holds_an_install_journal_that_the_updater_cannot_trust */
    "Folderul de instalare conține un jurnal de instalare în care programul nu poate avea "
    "încredere.",
    /* The_install_folder_was_left_as_it_is */ "Folderul de instalare a fost lăsat așa cum era.",
    /* The_updater_does_not_use_its_install_folder */
    "Programul nu își folosește folderul de instalare.",
    /* This_folder_is_a_link_to_another_place */
    "Acest folder este o legătură către alt loc:",
    /* Other_accounts_of_this_computer_can_change_this_folder */
    "Alte conturi ale acestui computer pot modifica acest folder:",
    /* An_administrator_must_delete_it_or_give_it_the_access_list */
    "Un administrator trebuie să îl șteargă, pentru ca programul să îl creeze din nou, sau să îi "
    "dea lista de acces arătată în documentația pentru Windows a programului.",
};

// The doubled "den den" in the last text is correct Danish and must stay: the first is the object
// "it", meaning the folder, the second the article of "adgangsliste".
const FaultTable danish_faults = {
    /* The_update_could_not_be_installed */ "Opdateringen kunne ikke installeres.",
    /* The_installed_versions_could_not_be_checked */
    "De installerede versioner kunne ikke kontrolleres.",
    /* Your_working_installation_is_unchanged */ "Den eksisterende installation er uændret.",
    /* Reason */ "Årsag:",
    /* The_update_failed_and_could_not_be_undone */
    "Opdateringen mislykkedes og kunne ikke fortrydes.",
    /* Your_installation_will_be_restored_the_next_time_the_updater_starts */
    "Installationen bliver gendannet, næste gang programmet starter.",
    /* The_updater_cannot_write_to_its_install_folder */
    "Programmet kan ikke skrive i sin installationsmappe.",
    /* The_update_is_not_from_the_maker */ "Opdateringen kommer ikke fra producenten.",
    /* Waiting_for_another_copy_of_the_updater */ "  Venter på en anden kopi af programmet...  ",
    /* The_install_folder_holds_an_install_journal_that_the_updater_cannot_trust */
    "Installationsmappen indeholder en installationslog, som programmet ikke kan stole på.",
    /* The_install_folder_was_left_as_it_is */ "Installationsmappen er efterladt, som den var.",
    /* The_updater_does_not_use_its_install_folder */
    "Programmet bruger ikke sin installationsmappe.",
    /* This_folder_is_a_link_to_another_place */
    "Denne mappe er et link til et andet sted:",
    /* Other_accounts_of_this_computer_can_change_this_folder */
    "Andre konti på denne computer kan ændre denne mappe:",
    /* An_administrator_must_delete_it_or_give_it_the_access_list */
    "En administrator skal slette den, så programmet opretter den på ny, eller give den den "
    "adgangsliste, som programmets Windows-dokumentation viser.",
};

// "die die" in the last text is no slip either: a relative pronoun followed by the article of
// "Windows-Dokumentation". The waiting line ends in the single character "…", three bytes in
// UTF-8, where the other tables write three full stops.
const FaultTable german_faults = {
    /* The_update_could_not_be_installed */ "Das Update konnte nicht installiert werden.",
    /* The_installed_versions_could_not_be_checked */
    "Die installierten Versionen konnten nicht geprüft werden.",
    /* Your_working_installation_is_unchanged */ "Die bisherige Installation ist unverändert.",
    /* Reason */ "Ursache:",
    /* The_update_failed_and_could_not_be_undone */
    "Das Update ist fehlgeschlagen und konnte nicht rückgängig gemacht werden.",
    /* Your_installation_will_be_restored_the_next_time_the_updater_starts */
    "Die Installation wird beim nächsten Start des Programms wiederhergestellt.",
    /* The_updater_cannot_write_to_its_install_folder */
    "Das Programm kann nicht in seinen Installationsordner schreiben.",
    /* The_update_is_not_from_the_maker */ "Das Update stammt nicht vom Hersteller.",
    /* Waiting_for_another_copy_of_the_updater */ "  Warten auf eine andere Kopie des Programms…  ",
    /* The_install_folder_holds_an_install_journal_that_the_updater_cannot_trust */
    "Der Installationsordner enthält ein Installationsprotokoll, dem das Programm nicht vertrauen "
    "kann.",
    /* The_install_folder_was_left_as_it_is */
    "Der Installationsordner wurde so belassen, wie er war.",
    /* The_updater_does_not_use_its_install_folder */
    "Das Programm verwendet seinen Installationsordner nicht.",
    /* This_folder_is_a_link_to_another_place */
    "Dieser Ordner ist eine Verknüpfung zu einem anderen Ort:",
    /* Other_accounts_of_this_computer_can_change_this_folder */
    "Andere Konten dieses Computers können diesen Ordner ändern:",
    /* An_administrator_must_delete_it_or_give_it_the_access_list */
    "Ein Administrator muss ihn löschen, damit das Programm ihn neu anlegt, oder ihm die "
    "Zugriffsliste geben, die die Windows-Dokumentation des Programms zeigt.",
};

// Recognises the language by the identity of the page table, so the caller has to pass one of the
// global tables itself, as the pointer in a Language gives it. LanguageForCode("de") points at
// german, the first three comparisons fail and the fourth returns german_faults; a copy of german
// would get English. The result refers to a global constant, so it may be kept for as long as the
// program runs. A sixth language needs a branch here and one in LanguageChoiceName, or both answer
// in English.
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
    // Reached by englist, which has no comparison of its own, and by a table that matched none of
    // the four.
    return englist_faults;
}

namespace {

// Chooses the first line of the box. The switch has no default, so a compiler that checks switches
// over enumerations can point out a kind added to LocalFault but not handled here. Left unhandled,
// such a kind would fall through to the last return and be reported as an update that is not from
// the maker.
FaultMsg Heading(LocalFault kind) {
    switch (kind) {
        case LocalFault::InstallFailed:
            return FaultMsg::The_update_could_not_be_installed;
        case LocalFault::VersionsUnreadable:
            return FaultMsg::The_installed_versions_could_not_be_checked;
        case LocalFault::RollbackFailed:
            return FaultMsg::The_update_failed_and_could_not_be_undone;
        case LocalFault::FolderNotWritable:
            return FaultMsg::The_updater_cannot_write_to_its_install_folder;
        case LocalFault::JournalUntrusted:
            return FaultMsg::
                The_install_folder_holds_an_install_journal_that_the_updater_cannot_trust;
        case LocalFault::FolderRefused:
            return FaultMsg::The_updater_does_not_use_its_install_folder;
        // Leaves the switch for the return below it, which gives the function a value on all
        // paths, even for a number outside the enumeration.
        case LocalFault::NotFromMaker:
            break;
    }
    return FaultMsg::The_update_is_not_from_the_maker;
}

}  // namespace

// Takes the heading from Heading and decides separately what to say about the installation.
// InstallationUnchanged is asked first, so JournalUntrusted gets its own sentence only when that
// answers false; all other kinds it answers false for promise a restore at the next start. A new
// kind thus needs a heading and a right answer from InstallationUnchanged, or the box makes a
// wrong promise.
std::string FaultBoxText(const FaultTable& texts, LocalFault kind, const std::string& cause) {
    // Saying "unchanged" while the tool still lies in the backup would send the user to
    // CONTINUE with nothing to start; under a journal nothing acts on, nobody can tell.
    const FaultMsg installation =
        InstallationUnchanged(kind) ? FaultMsg::Your_working_installation_is_unchanged
        : kind == LocalFault::JournalUntrusted
            ? FaultMsg::The_install_folder_was_left_as_it_is
            : FaultMsg::Your_installation_will_be_restored_the_next_time_the_updater_starts;
    // The first text is made a std::string because Text returns a plain pointer, and two pointers
    // cannot be joined with +. With englist_faults, an InstallFailed that counts as unchanged and
    // the cause "disk full", the result is "The update could not be installed.\nYour working
    // installation is unchanged.\n\nReason: disk full". The cause is appended as it comes, not
    // translated, so it may be in another language than the rest; an empty one leaves "Reason: "
    // with its trailing space.
    return std::string(Text(texts, Heading(kind))) + "\n" + Text(texts, installation) + "\n\n" +
           Text(texts, FaultMsg::Reason) + " " + cause;
}
