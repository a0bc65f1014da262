// The 26 message keys and the five message tables; every text a page shows comes from here.
#pragma once

#include <array>
#include <cstddef>

// Winsock's headers define TRY_AGAIN as a macro; the message keeps its own name.
#undef TRY_AGAIN

enum class Msg : std::size_t {
    Welcome_to_your_Coordinator,
    Firmware_Update_Tool,
    Please_click_start_to_begin,
    START,
    Checking_for_the_latest_Version_of,
    the_Coordinator_Update_Tool,
    CANCEL,
    A_newer_version_of_this_update,
    tool_is_available,
    Installed_version_is,
    Newest_version_is,
    Click_update_to_download_newer_version,
    UPDATE,
    Downloading_and_Updating_Software,
    Please_wait,
    The_Coordinator_Firmware_Update,
    Tool_is_now_up_to_date,
    Plug_your_Coordinator_into_a_USB_port,
    and_click_next_to_check_your_Coordinator,
    NEXT,
    You_are_not_connected_to_the_Internet_or_there_is_a_network_error,
    Click_TRY_AGAIN_to_retry_the_tool_check_or_download,
    Click_CONTINUE_to_check_your_Coordinator_using,
    a_previously_downloaded_version_and_OTA_package,
    TRY_AGAIN,
    CONTINUE,
};

inline constexpr std::size_t kMessageCount = 26;

// Texts are UTF-8 and are shown exactly as stored, spaces at both ends included.
using MessageTable = std::array<const char*, kMessageCount>;

inline const char* Text(const MessageTable& table, Msg key) {
    return table[static_cast<std::size_t>(key)];
}

extern const MessageTable englist;
extern const MessageTable polish;
extern const MessageTable romanian;
extern const MessageTable danish;
extern const MessageTable german;
