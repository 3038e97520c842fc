// What a board is and what it is doing, in numbers and words: board ID and
// display name, board, PCI FPGA and driver versions, the loaded bitfile, the
// serial number and the formats of the frame buffer, the inputs and the
// reference. The base of every feature class. Status queries never throw:
// a failed read, or no board at all, answers the sentinel of the query.
#pragma once

#include <cstdint>
#include <string>

#include "classes/mavkcard.h"

class CMAVKStatus : public CMAVKCard {
public:
    CMAVKStatus() = default;
    // Opens a board exactly as a card object does.
    CMAVKStatus(uint16_t boardNumber, bool displayErrors, uint16_t boardTypeMask);
    ~CMAVKStatus() override;

    // ---- Numbers (the board ID is the card's GetBoardID) ---------------
    // -1 when the read fails.
    int GetBoardVersion();
    int GetPCIFPGAVersion();
    // Always -1: the video FPGA has no version number, only its bitfile's date.
    int GetFPGAVersion();
    // 0 when the read fails.
    uint32_t GetSerialNumberLow();
    uint32_t GetSerialNumberHigh();
    // False also when the input status cannot be read.
    bool GetInput1Autotimed();
    bool GetInput2Autotimed();
    // The video FPGA's bitfile: its byte count, date and time. False, with
    // the outputs untouched, when the driver does not hand the block over.
    bool GetBitFileInformation(uint32_t& numBytes, std::string& dateString, std::string& timeString);

    // ---- Texts: each replaces the caller's string -------------------------
    // An ID without a display name leaves the string as it was.
    void GetBoardString(std::string& text);
    // Lower-case hex without prefix or leading zeros.
    void GetBoardIDString(std::string& text);
    // The display name followed by the board version.
    void GetBoardVersionString(std::string& text);
    void GetPCIFPGAVersionString(std::string& text);
    // "<date> at <time>" of the loaded bitfile, or "Unavailable".
    void GetFPGAVersionString(std::string& text);
    // "major.minor", then ".bugfix" or " Beta n", then " Debug" as the word says.
    void GetDriverVersionString(std::string& text);
    // Always eight characters, NULs included; answers whether the characters
    // before the first NUL are all letters, digits, blanks or hyphens.
    bool GetSerialNumberString(std::string& text);
    // "Unsupported format" when the format cannot be read.
    void GetFrameBufferVideoFormatString(std::string& text);
    // Empty when nothing is detected.
    void GetInput1VideoFormatString(std::string& text);
    void GetInput2VideoFormatString(std::string& text);
    void GetReferenceVideoFormatString(std::string& text);
    // A value beyond the format table leaves the string unchanged.
    static void GetVideoFormatString(MAVKVideoFormat format, std::string& text);
};
