/*
 * Breaks a text between words into lines, measured in the labels' font, and shows them in a fixed
 * stack of label fields, one per line height of the frame. setStringValue keeps the whole text and
 * refills every field, blanking those the text does not reach.
 */
#include "TarnSystemTest/descriptiontext.h"

#include <algorithm>

namespace {

constexpr float kLineHeight = 18;
constexpr float kFontSize = 13;     // the labels' font
constexpr float kTextInset = 8;     // the label's margins left and right

float widthOf(const std::string& text) {
    return appkit::AttributedString(text, appkit::TextAttributes::systemFont(kFontSize)).size().width;
}

}  // namespace

std::vector<std::string> breakIntoLines(const std::string& text, float width, size_t lineCount) {
    std::vector<std::string> lines;
    // With no lines to fill, nothing is returned.
    if (lineCount == 0) return lines;
    std::string line;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t start = text.find_first_not_of(' ', pos);
        if (start == std::string::npos) break;
        // When no space follows the word, find gives npos and min turns it into the text's end.
        const size_t end = std::min(text.find(' ', start), text.size());
        const std::string word = text.substr(start, end - start);
        pos = end;
        // A line is closed only while a later line remains. With lineCount 2, the first break is
        // allowed (0 + 1 < 2), but after it every word goes on the last line. The non-empty test
        // keeps a too-wide word alone instead of leaving an empty line.
        if (lines.size() + 1 < lineCount && !line.empty() && widthOf(line + " " + word) > width) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

DescriptionText::DescriptionText(const appkit::Rect& frame) : View(frame) {
    // A height of 60 gives 60 / 18 = 3.33, so 3 fields; any height under 18 still gives one.
    const auto count = static_cast<size_t>(std::max(1.0f, frame.size.height / kLineHeight));
    for (size_t i = 0; i < count; ++i) {
        // Field 0 is at the top: with a height of 60 the fields sit at y 42, 24 and 6.
        const float y = frame.size.height - kLineHeight * static_cast<float>(i + 1);
        lines_.push_back(&addSubview(appkit::TextField::label({0, y, frame.size.width, kLineHeight}, "")));
    }
}

void DescriptionText::setStringValue(const std::string& text) {
    text_ = text;
    // The label's 8 points of margin are taken off the frame's width.
    const std::vector<std::string> broken = breakIntoLines(text, frame().size.width - kTextInset, lines_.size());
    for (size_t i = 0; i < lines_.size(); ++i) lines_[i]->setStringValue(i < broken.size() ? broken[i] : "");
}

std::vector<std::string> DescriptionText::lines() const {
    std::vector<std::string> shown;
    for (const appkit::TextField* line : lines_) shown.push_back(line->stringValue());
    return shown;
}
