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
