// What a simulated card is: its identity, the facts of its board family that
// the card itself must know (frame-buffer sizes, stored bitfiles), and the
// status it reports. Plain numbers only: which board ID belongs to which
// family and size is the device library's knowledge, and its helper fills
// these in from its tables.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace cardsim {

// Instant: every wait is one interrupt at once (tests). RealTime: verticals
// come at the frame rate of the running format (programs).
enum class ClockMode { Instant, RealTime };

// The bus the card sits in, 64 bits wide at 33 or 66 MHz (PCI) or at
// 133 MHz (PCI-X).
enum class CardBus { Pci33, Pci66, PciX133 };

// What the bus moves in a second. A PCI-X card in a plain PCI slot (it says
// so in register 17 bit 24) runs at 66 MHz.
uint64_t BusBytesPerSecond(CardBus bus, bool pciXCardInPciMode = false);

struct SimCardConfig {
    uint32_t boardType = 8;             // the driver family: its service class
    uint32_t boardID = 0x10174700;      // register 50
    uint32_t frameBufferSize = 0x800000;
    bool frameBuffers2K = false;        // 16 MB frames while a 2K geometry runs
    uint32_t interfaceVersion = 2;      // first answer of the version selector
    uint32_t driverNumVersion = 0x02108000;
    uint32_t boardVersion = 3;          // register 21 bits 0-3
    uint32_t pciFpgaVersion = 0x12;     // register 48 bits 8-15
    std::array<uint8_t, 8> serial{'S', 'I', 'M', '0', '0', '0', '0', '1'};
    // The running format at power-up, as register 0's fields.
    uint32_t initialStandard = 0;
    uint32_t initialGeometry = 0;
    uint32_t initialRate = 0;
    uint32_t initialOutputTiming = 0;   // register 14: the running format's nominal H and V
    // Bitfile information blocks and the bitfiles the driver can load.
    uint32_t videoBitfileType = 0;
    std::string videoDesign = "simvideo.ncd";
    bool hasPciBitfileInfo = false;
    std::string pciDesign;
    std::vector<uint32_t> storedBitfiles;
    // The FPGA programming register: done at power-up, ready for a new
    // stream, and done once a stream with a sync word arrived.
    bool fpgaProgrammed = true;
    bool fpgaReadyAfterStart = true;
    bool fpgaDoneAfterStream = true;
    // Read-only status bits: register 17 bits 24/25, register 24 bits
    // 21/27/28, register 48 bits 5 and 7.
    uint32_t reg17Status = 0;
    uint32_t reg24Status = 0;
    uint32_t reg48Status = 0x20;
    uint32_t vreg10022 = 0;             // bitfile flags
    uint32_t vreg10023 = 0;             // desktop frame-buffer status
    uint8_t flashManufacturer = 0x01;
    uint8_t flashDevice = 0xF9;
    uint32_t defaultVideoOutMode = 4;
    // The driver routes the second-generation crosspoint (registers 136 to
    // 140) from the programs' settings.
    bool routesCrosspoint = false;
    ClockMode clock = ClockMode::Instant;
    CardBus bus = CardBus::Pci33;
    // A paced card's DMA takes the time its bus needs for the bytes, one
    // transfer after another, so that a program measures what the board
    // gives; unpaced (tests), it runs at memory speed.
    bool dmaPaced = false;
};

}  // namespace cardsim
