// The texts of the five message tables, kept here apart from the program's own copy, so that a
// text changed in the program, even by one space or one character, fails. Compared byte for
// byte: a text that looks the same but is encoded otherwise is a different text.
#include "message_tables.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One row of an expected table. The key stands beside its text so that the test can compare it
// with the row's index; a list of texts alone could slip by one row and be held against the wrong
// keys. The pointers refer to string literals, which last as long as the program, so nothing has
// to be freed.
struct ExpectedText {
    Msg key;
    const char* text;
};

using ExpectedTable = ExpectedText[kMessageCount];

// The array bound is kMessageCount, so a row too many does not compile. A row too few does: the
// rest is filled with key value 0 and a null text, and the key check in the test stops there,
// since 0 is not that row's index. The spaces around a text are part of it and differ from row to
// row: START has four on each side, "Please wait..." two before and none after, TRY AGAIN two
// before and three after. An editor that trims them or evens them out breaks the test.
const ExpectedTable kEnglish = {
    {Msg::Welcome_to_your_Coordinator, "  Welcome to your Coordinator  "},
    {Msg::Firmware_Update_Tool, "  Firmware Update Tool  "},
    {Msg::Please_click_start_to_begin, "  Please click start to begin  "},
    {Msg::START, "    START    "},
    {Msg::Checking_for_the_latest_Version_of, "  Checking for the latest Version of  "},
    {Msg::the_Coordinator_Update_Tool, "  the Coordinator Update Tool  "},
    {Msg::CANCEL, "    CANCEL    "},
    {Msg::A_newer_version_of_this_update, "  A newer version of this update  "},
    {Msg::tool_is_available, "  tool is available  "},
    {Msg::Installed_version_is, "  Installed version is  "},
    {Msg::Newest_version_is, "  Newest version is  "},
    {Msg::Click_update_to_download_newer_version, "  Click update to download newer version  "},
    {Msg::UPDATE, "    UPDATE    "},
    {Msg::Downloading_and_Updating_Software, "  Downloading and Updating Software  "},
    {Msg::Please_wait, "  Please wait..."},
    {Msg::The_Coordinator_Firmware_Update, "  The Coordinator Firmware Update  "},
    {Msg::Tool_is_now_up_to_date, "  Tool is now up to date  "},
    {Msg::Plug_your_Coordinator_into_a_USB_port, "  Plug your Coordinator into a USB port  "},
    {Msg::and_click_next_to_check_your_Coordinator, "  and click next to check your Coordinator  "},
    {Msg::NEXT, "    NEXT    "},
    {Msg::You_are_not_connected_to_the_Internet_or_there_is_a_network_error,
     " You are not connected to the Internet or there is a network error. "},
    {Msg::Click_TRY_AGAIN_to_retry_the_tool_check_or_download,
     " Click TRY AGAIN to retry the tool check or download. "},
    {Msg::Click_CONTINUE_to_check_your_Coordinator_using,
     " Click CONTINUE to check your Coordinator using  "},
    {Msg::a_previously_downloaded_version_and_OTA_package,
     "  a previously downloaded version and OTA package. "},
    {Msg::TRY_AGAIN, "  TRY AGAIN   "},
    {Msg::CONTINUE, "  CONTINUE  "},
};

// A row need not translate its key word for word. The first two rows share one phrase,
// "Aktualizacja oprogramowania" and "koordynatora", so a change to either has to be read together
// with its neighbour. Quotation marks are of two kinds: the start, update and next instructions
// use the plain one, escaped in the source, while those for TRY AGAIN and CONTINUE use “ and ”,
// which take three bytes each in UTF-8. Exchanging one kind for the other fails. The row after the
// CONTINUE instruction is a single space, not an empty string.
const ExpectedTable kPolish = {
    {Msg::Welcome_to_your_Coordinator, "  Aktualizacja oprogramowania  "},
    {Msg::Firmware_Update_Tool, "  koordynatora  "},
    {Msg::Please_click_start_to_begin, "  Aby rozpocząć kliknij \"Start\"  "},
    {Msg::START, "    Start    "},
    {Msg::Checking_for_the_latest_Version_of, "  Sprawdzanie ostatniej wersji  "},
    {Msg::the_Coordinator_Update_Tool, "  oprogramowania koordynatora  "},
    {Msg::CANCEL, "    Anuluj    "},
    {Msg::A_newer_version_of_this_update, "  Do pobrania jest nowsza  "},
    {Msg::tool_is_available, "  wersja oprogramowania  "},
    {Msg::Installed_version_is, "  Zainstalowana wersja:  "},
    {Msg::Newest_version_is, "  Najnowszą wersją jest:  "},
    {Msg::Click_update_to_download_newer_version,
     "  Kliknij \"Aktualizacja\", aby zainstalować nowszą wersję  "},
    {Msg::UPDATE, "    Aktualizacja    "},
    {Msg::Downloading_and_Updating_Software, "  Instalacja aktualizacji oprogramowania  "},
    {Msg::Please_wait, " Proszę czekać.. "},
    {Msg::The_Coordinator_Firmware_Update, "  Oprogramowanie koordynatora  "},
    {Msg::Tool_is_now_up_to_date, "  jest aktualne"},
    {Msg::Plug_your_Coordinator_into_a_USB_port, "  Włóż swój koordynator do portu USB  "},
    {Msg::and_click_next_to_check_your_Coordinator,
     "  w komputerze i kliknij \"Dalej\", aby go sprawdzić  "},
    {Msg::NEXT, "    Dalej    "},
    {Msg::You_are_not_connected_to_the_Internet_or_there_is_a_network_error,
     " Wystąpił błąd sieci lub nie masz połączenia z Internetem. "},
    {Msg::Click_TRY_AGAIN_to_retry_the_tool_check_or_download,
     " Kliknij “Spróbuj ponownie” aby sprawdzić wersję oprogramowania. "},
    {Msg::Click_CONTINUE_to_check_your_Coordinator_using,
     " Kliknij “Kontynuuj” aby sprawdzić wersję koordynatora.  "},
    {Msg::a_previously_downloaded_version_and_OTA_package, " "},
    {Msg::TRY_AGAIN, "  Spróbuj ponownie  "},
    {Msg::CONTINUE, "  Kontynuuj  "},
};

// The letters ș and ț are written with a comma below; the forms with a cedilla look nearly the
// same but are other characters and would fail. Some rows use plain letters where others carry
// marks, and each is compared as it stands, so a corrected text has to change here and in the
// program together. Spaces inside a text count as well: the TRY AGAIN instruction has two after
// its closing quotation mark.
const ExpectedTable kRomanian = {
    {Msg::Welcome_to_your_Coordinator, "  Bun venit la instrumentul pentru actualizarea  "},
    {Msg::Firmware_Update_Tool, "  firmware-ului Coordonatorului  "},
    {Msg::Please_click_start_to_begin, "  Apăsați click pentru a începe  "},
    {Msg::START, "    Start    "},
    {Msg::Checking_for_the_latest_Version_of,
     "  Se caută cea mai nouă versiune pentru intrumentul  "},
    {Msg::the_Coordinator_Update_Tool, "  de actualizarea a Coordonatorului  "},
    {Msg::CANCEL, "    Anulează    "},
    {Msg::A_newer_version_of_this_update, "  O versiune nouă pentru actualizare  "},
    {Msg::tool_is_available, "  este disponibilă"},
    {Msg::Installed_version_is, "  Versiunea instalată este  "},
    {Msg::Newest_version_is, "  Versiunea cea mai nouă este  "},
    {Msg::Click_update_to_download_newer_version,
     "  Apasați actualizare pentru descărcarea celei mai noi versiuni  "},
    {Msg::UPDATE, "    Actualizare    "},
    {Msg::Downloading_and_Updating_Software, "  Descarcarea și actualizarea software-ului  "},
    {Msg::Please_wait, "  Vă rugăm așteptați"},
    {Msg::The_Coordinator_Firmware_Update, "  Instrumentul de actualizarea a Coordonatorului  "},
    {Msg::Tool_is_now_up_to_date, "  este actualizat  "},
    {Msg::Plug_your_Coordinator_into_a_USB_port,
     "  Conectați Coordonatorul la un port USB și apăsați  "},
    {Msg::and_click_next_to_check_your_Coordinator, "  Pasul Următor pentru a verifica statutul  "},
    {Msg::NEXT, "   Pasul Următor   "},
    {Msg::You_are_not_connected_to_the_Internet_or_there_is_a_network_error,
     " Nu exista conexiune la internet sau aveti o eroare de retea.  "},
    {Msg::Click_TRY_AGAIN_to_retry_the_tool_check_or_download,
     " Apasa “Reincearca”  pentru a reverifica aplicatia sau pentru a descarca. "},
    {Msg::Click_CONTINUE_to_check_your_Coordinator_using,
     " Apasa “Continua” pentru a verifica coordonatorul folosind o versiune  "},
    {Msg::a_previously_downloaded_version_and_OTA_package,
     "  de software si pachetul OTA descarcata anterior.  "},
    {Msg::TRY_AGAIN, "  Reincerca  "},
    {Msg::CONTINUE, "  Continați  "},
};

// Sentences run across rows here too: "Kontrollerer seneste version af Koordinatorens" is finished
// by "opdateringsværktøj" in the next one. The letter å can be encoded as one character or as an a
// with a combining ring; in UTF-8 "på" is then three or four bytes long, and the two forms do not
// compare equal. The row after the CONTINUE instruction is two spaces, where the Polish table has
// one.
const ExpectedTable kDanish = {
    {Msg::Welcome_to_your_Coordinator, "  Velkommen til din Koordinators  "},
    {Msg::Firmware_Update_Tool, "  Firmware-opdateringsværktøj  "},
    {Msg::Please_click_start_to_begin, "  Tryk venligst på start for at begynde  "},
    {Msg::START, "    Start    "},
    {Msg::Checking_for_the_latest_Version_of, "  Kontrollerer seneste version af Koordinatorens  "},
    {Msg::the_Coordinator_Update_Tool, "  opdateringsværktøj  "},
    {Msg::CANCEL, "    Fortryd    "},
    {Msg::A_newer_version_of_this_update, "  Der er en nyere version af dette  "},
    {Msg::tool_is_available, "  opdateringsværktøj tilgængelig  "},
    {Msg::Installed_version_is, "  Den installerede version er  "},
    {Msg::Newest_version_is, "  Den nyeste version er  "},
    {Msg::Click_update_to_download_newer_version,
     "  Tryk på opdater for at downloade en nyere version  "},
    {Msg::UPDATE, "    Opdater    "},
    {Msg::Downloading_and_Updating_Software, "  Downloader og opdaterer software  "},
    {Msg::Please_wait, " Vent venligst..."},
    {Msg::The_Coordinator_Firmware_Update, "  Koordinatorens Firmware-opdateringsværktøj  "},
    {Msg::Tool_is_now_up_to_date, "  er nu opdateret  "},
    {Msg::Plug_your_Coordinator_into_a_USB_port, "  Tilslut din Koordinator til en USB-port  "},
    {Msg::and_click_next_to_check_your_Coordinator,
     "  og tryk på næste for at kontrollere din Koordinator  "},
    {Msg::NEXT, "    Næste    "},
    {Msg::You_are_not_connected_to_the_Internet_or_there_is_a_network_error,
     " Der er i gen forbindelse til internettet. "},
    {Msg::Click_TRY_AGAIN_to_retry_the_tool_check_or_download,
     " Klik prøv igen, for at starte download "},
    {Msg::Click_CONTINUE_to_check_your_Coordinator_using,
     " Klik forsæt for at checke hvilken version din coordinator benytter.  "},
    {Msg::a_previously_downloaded_version_and_OTA_package, "  "},
    {Msg::TRY_AGAIN, "  PRØV IGEN  "},
    {Msg::CONTINUE, "  Vil du forsætte  "},
};

// "Bitte warten…" ends its words with the single ellipsis character, which in UTF-8 is three
// bytes, as many as the three dots of the English row but with other values, so a check of lengths
// would not tell them apart. The TRY AGAIN instruction is split over two adjacent literals that
// the compiler joins into one text; the space before the split keeps its words apart. The Firmware
// Update Tool row is the same as in English, so that row alone cannot show that the two tables
// were exchanged.
const ExpectedTable kGerman = {
    {Msg::Welcome_to_your_Coordinator, "  Willkommen bei Ihrem Koordinator  "},
    {Msg::Firmware_Update_Tool, "  Firmware Update Tool  "},
    {Msg::Please_click_start_to_begin, "  Bitte Klicken Sie auf Start um zu beginnen  "},
    {Msg::START, "    Start    "},
    {Msg::Checking_for_the_latest_Version_of, "  Überpfrüfung auf neusten Softwareversion  "},
    {Msg::the_Coordinator_Update_Tool, "  des Koordinator Update Tools  "},
    {Msg::CANCEL, "    Abbrechen    "},
    {Msg::A_newer_version_of_this_update, "  Eine neuere Version dieses  "},
    {Msg::tool_is_available, "  Tools ist verfügbar  "},
    {Msg::Installed_version_is, "  Installierte Version ist  "},
    {Msg::Newest_version_is, "  Neuste Version ist  "},
    {Msg::Click_update_to_download_newer_version,
     "  Klicken Sie auf Update um die neuste Version herunterzuladen  "},
    {Msg::UPDATE, "    Uodate    "},
    {Msg::Downloading_and_Updating_Software, "  Download und Update der Software  "},
    {Msg::Please_wait, "  Bitte warten…  "},
    {Msg::The_Coordinator_Firmware_Update, "  Das Koordinator Update Toolv"},
    {Msg::Tool_is_now_up_to_date, "  ist nun auf dem neusten Stand  "},
    {Msg::Plug_your_Coordinator_into_a_USB_port,
     " Stecken Sie Ihren Koordinator in einen USB Port  "},
    {Msg::and_click_next_to_check_your_Coordinator,
     "  und klicken Sie auf nächste um den Koordinator zu überprüfen  "},
    {Msg::NEXT, "    Nächste    "},
    {Msg::You_are_not_connected_to_the_Internet_or_there_is_a_network_error,
     " Sie sind nicht mit dem Internet verbunden oder es liegt ein Netzwerkfehler vor. "},
    {Msg::Click_TRY_AGAIN_to_retry_the_tool_check_or_download,
     " Klicken Sie auf NOCHMAL VERSUCHEN um die Prüfung neu zu starten oder laden Sie das Werkzeug "
     "herunter. "},
    {Msg::Click_CONTINUE_to_check_your_Coordinator_using,
     " Klicken Sie auf WEITER um Ihren Koordinator mit der   "},
    {Msg::a_previously_downloaded_version_and_OTA_package,
     "  heruntergeladenen Version und dem OTA Packet zu prüfen. "},
    {Msg::TRY_AGAIN, "  NOCHMAL VERSUCHEN  "},
    {Msg::CONTINUE, "  fortfahren  "},
};

// Pairs each table of the program with its expected copy. A language is checked when it has a row
// here, so a new table needs both an expected array above and a row in this list. The members are
// references, so the test reads the program's own tables and not copies of them.
const struct {
    // Printed with a failure, since the same row number occurs in all five tables.
    const char* name;
    const MessageTable& table;
    // A reference to the whole array keeps its length in the type: an expected table of another
    // size would not compile here, whereas a pointer would accept it.
    const ExpectedTable& expected;
} kTables[] = {
    {"englist", englist, kEnglish}, {"polish", polish, kPolish}, {"romanian", romanian, kRomanian},
    {"danish", danish, kDanish},    {"german", german, kGerman},
};

// Walks each table row by row and checks the key before the text. The order matters: the key is
// what picks the program's text, so a misplaced row is reported as such. A wrong key ends the
// whole test, later tables included, while a wrong text is reported and the loop goes on, so one
// run lists the texts that differ up to that point.
TEST(MessageTexts, EveryTextIsExactlyTheOneTheWindowMustShow) {
    for (const auto& t : kTables) {
        for (std::size_t i = 0; i < kMessageCount; ++i) {
            // Row i belongs to the key whose numeric value is i: START is the fourth row, so its
            // value has to be 3.
            const ExpectedText& e = t.expected[i];
            // The expected rows follow the order of the keys, so none is left out or doubled.
            ASSERT_EQ(static_cast<std::size_t>(e.key), i) << t.name;
            // Wrapping one side in std::string makes this a comparison of characters; two plain
            // pointers would be compared by address. The row is printed counting from 1, so index
            // 3 is reported as row 4, which matches counting the lines of the table by entry.
            EXPECT_EQ(std::string(Text(t.table, e.key)), e.text) << t.name << " row " << i + 1;
        }
    }
}

}  // namespace
