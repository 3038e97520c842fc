// .bit files made by the tests: an image built from its fields, a temporary
// folder that holds the files of one test, and a programmer on a simulated
// card.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "cardsim/simbus.h"
#include "classes/mavksimcards.h"
#include "classes/mavkxilinxprogram.h"

struct BitfileRecipe {
    std::string design = "tarn2top.ncd";
    std::string part = "2vp30ff896";
    std::string date = "2005/07/04";
    std::string time = "10:11:12";
    size_t payload = 64;        // bitstream bytes after the sync word
    int64_t countAdjust = 0;    // added to the count the header gives
};

inline uint8_t PayloadByte(size_t i) { return static_cast<uint8_t>(i * 37 + 11); }

// The header bytes, from the preamble up to and including the sync word.
inline std::vector<uint8_t> BitfileHeaderBytes(const BitfileRecipe& recipe) {
    std::vector<uint8_t> image(std::begin(kBitfilePreamble), std::end(kBitfilePreamble));
    const auto field = [&](char tag, const std::string& text) {
        const size_t length = text.size() + 1;
        image.push_back(static_cast<uint8_t>(tag));
        image.push_back(static_cast<uint8_t>(length >> 8));
        image.push_back(static_cast<uint8_t>(length));
        image.insert(image.end(), text.begin(), text.end());
        image.push_back(0);
    };
    field('a', recipe.design);
    field('b', recipe.part);
    field('c', recipe.date);
    field('d', recipe.time);
    const auto count = static_cast<uint32_t>(int64_t(sizeof kBitfileSyncWord + recipe.payload) + recipe.countAdjust);
    image.push_back('e');
    for (int shift = 24; shift >= 0; shift -= 8) image.push_back(static_cast<uint8_t>(count >> shift));
    image.insert(image.end(), std::begin(kBitfileSyncWord), std::end(kBitfileSyncWord));
    return image;
}

// The whole file: header, then the bitstream's bytes after the sync word.
inline std::vector<uint8_t> BitfileImage(const BitfileRecipe& recipe) {
    std::vector<uint8_t> image = BitfileHeaderBytes(recipe);
    for (size_t i = 0; i < recipe.payload; ++i) image.push_back(PayloadByte(i));
    return image;
}

// The bytes the FPGA or the flash receives: the sync word and the payload.
inline std::vector<uint8_t> BitfileStream(const BitfileRecipe& recipe) {
    std::vector<uint8_t> stream(std::begin(kBitfileSyncWord), std::end(kBitfileSyncWord));
    for (size_t i = 0; i < recipe.payload; ++i) stream.push_back(PayloadByte(i));
    return stream;
}

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tarn-bitfile-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "no temporary folder";
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        const std::string file = (path_ / name).string();
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return file;
    }

    std::string Path(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// A programmer opened on one simulated card, closed before the card goes
// away, with a folder for its files.
template <typename Programmer>
struct ProgrammerOnCard {
    explicit ProgrammerOnCard(cardsim::SimCardConfig config)
        : sims{config}, card(0, false, static_cast<uint16_t>(config.boardType)) {}
    explicit ProgrammerOnCard(MAVKBoardID boardID = BOARD_ID_TARN2)
        : ProgrammerOnCard(MAVKSimCardConfig(boardID)) {}
    cardsim::SimCard& sim() const { return sims[0]; }
    // Sets a file made from the recipe.
    bool Load(const BitfileRecipe& recipe, const std::string& name = "top.bit") {
        return card.SetBitFile(folder.Write(name, BitfileImage(recipe)));
    }

    TempFolder folder;
    cardsim::ScopedSimCards sims;
    Programmer card;
};

// The message a programmer threw.
inline std::string ThrownBy(const std::function<void()>& call) {
    try {
        call();
    } catch (const char* message) {
        return message;
    }
    return "nothing thrown";
}
