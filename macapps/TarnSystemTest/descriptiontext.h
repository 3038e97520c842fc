// The description line under the setup controls: a text of a few lines,
// broken between words at the width of its frame, as the window's
// multi-line label shows the tests' descriptions and the reasons a test
// cannot run.
#pragma once

#include <string>
#include <vector>

#include "appkit/textfield.h"
#include "appkit/view.h"

class DescriptionText : public appkit::View {
public:
    // As many lines as the frame holds.
    explicit DescriptionText(const appkit::Rect& frame);

    void setStringValue(const std::string& text);
    const std::string& stringValue() const { return text_; }
    // What each line shows.
    std::vector<std::string> lines() const;

private:
    std::string text_;
    std::vector<appkit::TextField*> lines_;
};

// The text broken between words into lines no wider than `width` in the
// labels' font; a word wider than a line stands alone, and what does not fit
// in `lineCount` lines goes on the last.
std::vector<std::string> breakIntoLines(const std::string& text, float width, size_t lineCount);
