// A test's folder volume: a folder under a fresh root, known to the File
// Manager stand-in, removed with the root.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/filemanager.h"
#include "foundation/testroot.h"

// Gives each test a folder created under a fresh test root in SetUp and registers it as a volume,
// keeping its reference number in vRefNum_. TearDown fails the test if the asynchronous I/O thread
// is still running. The helpers build paths inside the folder and read or write whole files in
// binary.
class FolderVolumeTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = root_.path() + "/Volumes/Test";
        std::filesystem::create_directories(folder_);
        vRefNum_ = files::registerVolume(files::folderVolume(folder_, 1ull << 30, 1ull << 32));
    }
    void TearDown() override { EXPECT_FALSE(files::asyncIOThreadRunning()) << "the I/O thread outlived its owners"; }

    std::string path(const std::string& name) const { return folder_ + "/" + name; }
    static std::vector<char> bytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        // A missing or unreadable file gives an empty vector, since the stream iterator then
        // starts at its end.
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static void writeBytes(const std::string& path, const std::vector<char>& data) {
        std::ofstream(path, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
    }

    fnd::ScopedTestRoot root_;
    std::string folder_;
    int16_t vRefNum_ = 0;
};
