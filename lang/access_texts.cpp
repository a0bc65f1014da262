// The accessible names, in UTF-8.
#include "access_texts.h"

// Goes by the table's address, not its contents: polish itself gives "Język", a copy of it
// "Language".
const char* LanguageChoiceName(const MessageTable& table) {
    if (&table == &polish) {
        return "Język";
    }
    if (&table == &romanian) {
        return "Limba";
    }
    if (&table == &danish) {
        return "Sprog";
    }
    if (&table == &german) {
        return "Sprache";
    }
    return "Language";
}

const char* CheckingGaugeName(const MessageTable& table) {
    if (&table == &polish) {
        return "Sprawdzanie";
    }
    if (&table == &romanian) {
        return "Verificare";
    }
    if (&table == &danish) {
        return "Kontrol";
    }
    if (&table == &german) {
        return "Überprüfung";
    }
    return "Checking";
}

const char* DownloadGaugeName(const MessageTable& table) {
    if (&table == &polish) {
        return "Postęp pobierania";
    }
    if (&table == &romanian) {
        return "Progresul descărcării";
    }
    if (&table == &danish) {
        return "Downloadstatus";
    }
    if (&table == &german) {
        return "Downloadfortschritt";
    }
    return "Download progress";
}
