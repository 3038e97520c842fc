// The player's documents as a person handles them: keys typed into a movie
// window (on an X server through the server), the marks set and two frames
// cut, the Save As panel and its accessory, and what the files hold after.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "appkit/matrix.h"
#include "platform/quicktime/movietestsupport.h"
#include "playerfixture.h"
#include "quicktime/model/movies.h"

namespace playertest {

constexpr unsigned kCommand = appkit::CommandKeyMask;
constexpr unsigned kShiftCommand = appkit::CommandKeyMask | appkit::ShiftKeyMask;
// Ten frames of 20 at 600 a second; the edit cuts the second and third.
constexpr TimeValue kWhole = 200;
constexpr TimeValue kEdited = 160;

inline moviefixture::Bytes fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The duration of the movie in the file; -1 when none opens there.
inline TimeValue durationIn(const std::string& path) {
    const movieview::MovieObject movie(path);
    return movie.qtMovie() ? GetMovieDuration(movie.qtMovie()) : -1;
}

// The grey of each frame of a GreyMovie file as ffmpeg decodes it, every
// frame of it; empty when ffmpeg finds an error on the way.
inline std::vector<int> decodedGreys(const std::string& path, size_t frameBytes) {
    const std::string raw = path + ".raw";
    std::vector<int> greys;
    if (movietest::RunQuietly("ffmpeg -v error -xerror -y -i '" + path + "' -f rawvideo -pix_fmt uyvy422 '" + raw + "'")) {
        const moviefixture::Bytes bytes = fileBytes(raw);
        for (size_t at = 0; frameBytes > 0 && at + frameBytes <= bytes.size(); at += frameBytes)
            greys.push_back(bytes[at + 1]);
    }
    std::remove(raw.c_str());
    return greys;
}

class PlayerDocuments : public PlayerTest {
protected:
    void type(tarntv::MyPlayer& player, char16_t key, unsigned modifiers = 0) {
        appkit::test::typeKeys(*player.window(), std::u16string(1, key), modifiers);
        appkit::test::processEvents();
    }
    // Marks the second and third frames with the view's keys, and cuts them.
    void cutTwoFrames(tarntv::MyPlayer& player) {
        for (char16_t key : {char16_t(appkit::HomeFunctionKey), char16_t(appkit::RightArrowFunctionKey), u'i',
                             char16_t(appkit::RightArrowFunctionKey), char16_t(appkit::RightArrowFunctionKey), u'o'})
            type(player, key);
        type(player, u'x', kCommand);
    }
    // Save As... by its key: the accessory of the panel now up, waiting for its answer.
    appkit::View* openSavePanel(tarntv::MyPlayer& player) {
        type(player, u'S', kShiftCommand);
        return modal_.isSavePanelShown() ? modal_.savePanels().back().accessoryView : nullptr;
    }
    static appkit::Matrix* optionsOf(appkit::View& accessory) {
        for (appkit::View* view : accessory.subviews())
            if (auto* matrix = dynamic_cast<appkit::Matrix*>(view)) return matrix;
        return nullptr;
    }
};

}  // namespace playertest
