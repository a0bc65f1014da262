// The names a screen reader gives to controls that show no text of their own, in the five
// languages; kept apart from the pages' message tables, which hold exactly the pages' texts.
#pragma once

#include "message_tables.h"

// The language choice's name in the language of a message table; English for any other table.
const char* LanguageChoiceName(const MessageTable& table);
// The gauges' names: page 2's, which sweeps while the newest versions are fetched, and page
// 4's, which shows the download's progress.
const char* CheckingGaugeName(const MessageTable& table);
const char* DownloadGaugeName(const MessageTable& table);
