// The output colour-correction tables of a channel: one 1024-entry, 10-bit
// table each for red, green and blue. They are computed from a gamma, gain
// and offset per colour or taken ready-made, copied straight into the card's
// table window (registers 512 to 2047 of the bank the host-access bank
// selects) and read back; a ping-pong puts the bank just written on the
// output and gives the host the other bank of the pair.
//
// No lock is taken: the host-access bank and the table window are shared with
// the LUT download of the card, so tables are loaded from one thread at a time.
#pragma once

#include <cstdint>

#include "classes/mavkstatus.h"

class CMAVKColorCorrection : public CMAVKStatus {
public:
    enum ColorCorrectionColor : uint32_t {
        kRed = 0,
        kGreen = 1,
        kBlue = 2,
        kAllColors = 3,
    };

    // Entries of one host table; the last is computed but never sent.
    static constexpr int kTableEntries = 1025;
    // Entries the card holds, two to a register word.
    static constexpr int kHardwareEntries = 1024;
    static constexpr int kWordsPerTable = kHardwareEntries / 2;

    CMAVKColorCorrection();  // no board
    CMAVKColorCorrection(uint16_t boardNumber, bool displayErrors, uint16_t boardType);
    ~CMAVKColorCorrection() override;

    // Reopens on the board, then finds the hardware tables; answers the latter.
    bool SetBoard(uint16_t boardNumber) override;

    // Finds the three hardware tables in the register window and gives the
    // host bank 1 (channel 1) or 3 (channel 2). False, with no tables, when
    // the board is not open or the window cannot be mapped.
    bool SetupColorCorrectionPointers();

    bool SetColorCorrectionEnable(bool enable);
    bool PingPongColorCorrectionTable();

    // Parameters of one colour, or of all three with kAllColors; any other
    // colour is ignored. The tables are rebuilt only by BuildTables.
    void SetColorCorrectionValues(ColorCorrectionColor color, double gamma, double gain,
                                  double offset);
    void SetColorCorrectionGamma(ColorCorrectionColor color, double gamma);
    void SetColorCorrectionGain(ColorCorrectionColor color, double gain);
    void SetColorCorrectionOffset(ColorCorrectionColor color, double offset);

    void BuildTables();
    bool TransferTablesToHardware();
    // 1536 words: red, green, then blue, in the card's word layout.
    void TransferTablesToBuffer(uint32_t* buffer);

    // Caller arrays of 1024 values, rounded and clamped to 0-1023 on the way
    // in (NaN counts as 0); a null array skips its colour.
    void SetTables(const double* red, const double* green, const double* blue);
    void GetTables(double* red, double* green, double* blue);
    // The same straight to and from the hardware tables of the current
    // host-access bank; nothing happens without them.
    void SetTablesToHardware(const double* red, const double* green, const double* blue);
    void GetTablesFromHardware(double* red, double* green, double* blue);

    // Null for a colour above blue, and for the hardware table without a board.
    uint32_t* GetHWTableBaseAddress(ColorCorrectionColor color);
    uint16_t* GetTableBaseAddress(ColorCorrectionColor color);

private:
    void Init();
    static void SetParameter(double* values, ColorCorrectionColor color, double value);

    uint32_t* _hwTables[3] = {nullptr, nullptr, nullptr};
    uint16_t _tables[3][kTableEntries] = {};
    double _gamma[3] = {};
    double _gain[3] = {};
    double _offset[3] = {};
    MAVKChannel _channel = MAVK_CHANNEL1;
};
