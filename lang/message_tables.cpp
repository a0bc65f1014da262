// The five message tables, in UTF-8, in the order of the keys of Msg.
#include "message_tables.h"

// English
const MessageTable englist = {
    /* Welcome_to_your_Coordinator */ "  Welcome to your Coordinator  ",
    /* Firmware_Update_Tool */ "  Firmware Update Tool  ",
    /* Please_click_start_to_begin */ "  Please click start to begin  ",
    /* START */ "    START    ",
    /* Checking_for_the_latest_Version_of */ "  Checking for the latest Version of  ",
    /* the_Coordinator_Update_Tool */ "  the Coordinator Update Tool  ",
    /* CANCEL */ "    CANCEL    ",
    /* A_newer_version_of_this_update */ "  A newer version of this update  ",
    /* tool_is_available */ "  tool is available  ",
    /* Installed_version_is */ "  Installed version is  ",
    /* Newest_version_is */ "  Newest version is  ",
    /* Click_update_to_download_newer_version */ "  Click update to download newer version  ",
    /* UPDATE */ "    UPDATE    ",
    /* Downloading_and_Updating_Software */ "  Downloading and Updating Software  ",
    /* Please_wait */ "  Please wait...",
    /* The_Coordinator_Firmware_Update */ "  The Coordinator Firmware Update  ",
    /* Tool_is_now_up_to_date */ "  Tool is now up to date  ",
    /* Plug_your_Coordinator_into_a_USB_port */ "  Plug your Coordinator into a USB port  ",
    /* and_click_next_to_check_your_Coordinator */ "  and click next to check your Coordinator  ",
    /* NEXT */ "    NEXT    ",
    /* You_are_not_connected_to_the_Internet_or_there_is_a_network_error */
    " You are not connected to the Internet or there is a network error. ",
    /* Click_TRY_AGAIN_to_retry_the_tool_check_or_download */
    " Click TRY AGAIN to retry the tool check or download. ",
    /* Click_CONTINUE_to_check_your_Coordinator_using */
    " Click CONTINUE to check your Coordinator using  ",
    /* a_previously_downloaded_version_and_OTA_package */
    "  a previously downloaded version and OTA package. ",
    /* TRY_AGAIN */ "  TRY AGAIN   ",
    /* CONTINUE */ "  CONTINUE  ",
};

// Polish
const MessageTable polish = {
    /* Welcome_to_your_Coordinator */ "  Aktualizacja oprogramowania  ",
    /* Firmware_Update_Tool */ "  koordynatora  ",
    /* Please_click_start_to_begin */ "  Aby rozpocząć kliknij \"Start\"  ",
    /* START */ "    Start    ",
    /* Checking_for_the_latest_Version_of */ "  Sprawdzanie ostatniej wersji  ",
    /* the_Coordinator_Update_Tool */ "  oprogramowania koordynatora  ",
    /* CANCEL */ "    Anuluj    ",
    /* A_newer_version_of_this_update */ "  Do pobrania jest nowsza  ",
    /* tool_is_available */ "  wersja oprogramowania  ",
    /* Installed_version_is */ "  Zainstalowana wersja:  ",
    /* Newest_version_is */ "  Najnowszą wersją jest:  ",
    /* Click_update_to_download_newer_version */
    "  Kliknij \"Aktualizacja\", aby zainstalować nowszą wersję  ",
    /* UPDATE */ "    Aktualizacja    ",
    /* Downloading_and_Updating_Software */ "  Instalacja aktualizacji oprogramowania  ",
    /* Please_wait */ " Proszę czekać.. ",
    /* The_Coordinator_Firmware_Update */ "  Oprogramowanie koordynatora  ",
    /* Tool_is_now_up_to_date */ "  jest aktualne",
    /* Plug_your_Coordinator_into_a_USB_port */ "  Włóż swój koordynator do portu USB  ",
    /* and_click_next_to_check_your_Coordinator */
    "  w komputerze i kliknij \"Dalej\", aby go sprawdzić  ",
    /* NEXT */ "    Dalej    ",
    /* You_are_not_connected_to_the_Internet_or_there_is_a_network_error */
    " Wystąpił błąd sieci lub nie masz połączenia z Internetem. ",
    /* Click_TRY_AGAIN_to_retry_the_tool_check_or_download */
    " Kliknij “Spróbuj ponownie” aby sprawdzić wersję oprogramowania. ",
    /* Click_CONTINUE_to_check_your_Coordinator_using */
    " Kliknij “Kontynuuj” aby sprawdzić wersję koordynatora.  ",
    /* a_previously_downloaded_version_and_OTA_package */ " ",
    /* TRY_AGAIN */ "  Spróbuj ponownie  ",
    /* CONTINUE */ "  Kontynuuj  ",
};

// Romanian
const MessageTable romanian = {
    /* Welcome_to_your_Coordinator */ "  Bun venit la instrumentul pentru actualizarea  ",
    /* Firmware_Update_Tool */ "  firmware-ului Coordonatorului  ",
    /* Please_click_start_to_begin */ "  Apăsați click pentru a începe  ",
    /* START */ "    Start    ",
    /* Checking_for_the_latest_Version_of */
    "  Se caută cea mai nouă versiune pentru intrumentul  ",
    /* the_Coordinator_Update_Tool */ "  de actualizarea a Coordonatorului  ",
    /* CANCEL */ "    Anulează    ",
    /* A_newer_version_of_this_update */ "  O versiune nouă pentru actualizare  ",
    /* tool_is_available */ "  este disponibilă",
    /* Installed_version_is */ "  Versiunea instalată este  ",
    /* Newest_version_is */ "  Versiunea cea mai nouă este  ",
    /* Click_update_to_download_newer_version */
    "  Apasați actualizare pentru descărcarea celei mai noi versiuni  ",
    /* UPDATE */ "    Actualizare    ",
    /* Downloading_and_Updating_Software */ "  Descarcarea și actualizarea software-ului  ",
    /* Please_wait */ "  Vă rugăm așteptați",
    /* The_Coordinator_Firmware_Update */ "  Instrumentul de actualizarea a Coordonatorului  ",
    /* Tool_is_now_up_to_date */ "  este actualizat  ",
    /* Plug_your_Coordinator_into_a_USB_port */
    "  Conectați Coordonatorul la un port USB și apăsați  ",
    /* and_click_next_to_check_your_Coordinator */ "  Pasul Următor pentru a verifica statutul  ",
    /* NEXT */ "   Pasul Următor   ",
    /* You_are_not_connected_to_the_Internet_or_there_is_a_network_error */
    " Nu exista conexiune la internet sau aveti o eroare de retea.  ",
    /* Click_TRY_AGAIN_to_retry_the_tool_check_or_download */
    " Apasa “Reincearca”  pentru a reverifica aplicatia sau pentru a descarca. ",
    /* Click_CONTINUE_to_check_your_Coordinator_using */
    " Apasa “Continua” pentru a verifica coordonatorul folosind o versiune  ",
    /* a_previously_downloaded_version_and_OTA_package */
    "  de software si pachetul OTA descarcata anterior.  ",
    /* TRY_AGAIN */ "  Reincerca  ",
    /* CONTINUE */ "  Continați  ",
};

// Danish
const MessageTable danish = {
    /* Welcome_to_your_Coordinator */ "  Velkommen til din Koordinators  ",
    /* Firmware_Update_Tool */ "  Firmware-opdateringsværktøj  ",
    /* Please_click_start_to_begin */ "  Tryk venligst på start for at begynde  ",
    /* START */ "    Start    ",
    /* Checking_for_the_latest_Version_of */ "  Kontrollerer seneste version af Koordinatorens  ",
    /* the_Coordinator_Update_Tool */ "  opdateringsværktøj  ",
    /* CANCEL */ "    Fortryd    ",
    /* A_newer_version_of_this_update */ "  Der er en nyere version af dette  ",
    /* tool_is_available */ "  opdateringsværktøj tilgængelig  ",
    /* Installed_version_is */ "  Den installerede version er  ",
    /* Newest_version_is */ "  Den nyeste version er  ",
    /* Click_update_to_download_newer_version */
    "  Tryk på opdater for at downloade en nyere version  ",
    /* UPDATE */ "    Opdater    ",
    /* Downloading_and_Updating_Software */ "  Downloader og opdaterer software  ",
    /* Please_wait */ " Vent venligst...",
    /* The_Coordinator_Firmware_Update */ "  Koordinatorens Firmware-opdateringsværktøj  ",
    /* Tool_is_now_up_to_date */ "  er nu opdateret  ",
    /* Plug_your_Coordinator_into_a_USB_port */ "  Tilslut din Koordinator til en USB-port  ",
    /* and_click_next_to_check_your_Coordinator */
    "  og tryk på næste for at kontrollere din Koordinator  ",
    /* NEXT */ "    Næste    ",
    /* You_are_not_connected_to_the_Internet_or_there_is_a_network_error */
    " Der er i gen forbindelse til internettet. ",
    /* Click_TRY_AGAIN_to_retry_the_tool_check_or_download */
    " Klik prøv igen, for at starte download ",
    /* Click_CONTINUE_to_check_your_Coordinator_using */
    " Klik forsæt for at checke hvilken version din coordinator benytter.  ",
    /* a_previously_downloaded_version_and_OTA_package */ "  ",
    /* TRY_AGAIN */ "  PRØV IGEN  ",
    /* CONTINUE */ "  Vil du forsætte  ",
};

// German
const MessageTable german = {
    /* Welcome_to_your_Coordinator */ "  Willkommen bei Ihrem Koordinator  ",
    /* Firmware_Update_Tool */ "  Firmware Update Tool  ",
    /* Please_click_start_to_begin */ "  Bitte Klicken Sie auf Start um zu beginnen  ",
    /* START */ "    Start    ",
    /* Checking_for_the_latest_Version_of */ "  Überpfrüfung auf neusten Softwareversion  ",
    /* the_Coordinator_Update_Tool */ "  des Koordinator Update Tools  ",
    /* CANCEL */ "    Abbrechen    ",
    /* A_newer_version_of_this_update */ "  Eine neuere Version dieses  ",
    /* tool_is_available */ "  Tools ist verfügbar  ",
    /* Installed_version_is */ "  Installierte Version ist  ",
    /* Newest_version_is */ "  Neuste Version ist  ",
    /* Click_update_to_download_newer_version */
    "  Klicken Sie auf Update um die neuste Version herunterzuladen  ",
    /* UPDATE */ "    Uodate    ",
    /* Downloading_and_Updating_Software */ "  Download und Update der Software  ",
    /* Please_wait */ "  Bitte warten…  ",
    /* The_Coordinator_Firmware_Update */ "  Das Koordinator Update Toolv",
    /* Tool_is_now_up_to_date */ "  ist nun auf dem neusten Stand  ",
    /* Plug_your_Coordinator_into_a_USB_port */
    " Stecken Sie Ihren Koordinator in einen USB Port  ",
    /* and_click_next_to_check_your_Coordinator */
    "  und klicken Sie auf nächste um den Koordinator zu überprüfen  ",
    /* NEXT */ "    Nächste    ",
    /* You_are_not_connected_to_the_Internet_or_there_is_a_network_error */
    " Sie sind nicht mit dem Internet verbunden oder es liegt ein Netzwerkfehler vor. ",
    /* Click_TRY_AGAIN_to_retry_the_tool_check_or_download */
    " Klicken Sie auf NOCHMAL VERSUCHEN um die Prüfung neu zu starten oder laden Sie das Werkzeug "
    "herunter. ",
    /* Click_CONTINUE_to_check_your_Coordinator_using */
    " Klicken Sie auf WEITER um Ihren Koordinator mit der   ",
    /* a_previously_downloaded_version_and_OTA_package */
    "  heruntergeladenen Version und dem OTA Packet zu prüfen. ",
    /* TRY_AGAIN */ "  NOCHMAL VERSUCHEN  ",
    /* CONTINUE */ "  fortfahren  ",
};
