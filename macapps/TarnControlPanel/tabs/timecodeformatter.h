// Shows a frame count as timecode in the output timecode field and reads
// typed timecode back into a frame count, in the current timecode format.
// Only digits and the separators ":" and "." can be typed; a "." shows as
// ":", and at most three separators are taken.
#pragma once

#include <string>

#include "appkit/formatter.h"
#include "classes/rp188.h"

class TimecodeFormatter : public appkit::Formatter {
public:
    TimecodeFormatter();

    void setTimecodeFormat(TimecodeFormat format) { mFormat = format; }
    TimecodeFormat getTimecodeFormat() const { return mFormat; }

    std::string stringForObjectValue(const appkit::PropertyValue& value) override;
    // Always succeeds: missing fields and fields that are no number are 0.
    bool getObjectValue(appkit::PropertyValue& value, const std::string& text, std::string* error) override;
    bool isPartialStringValid(std::string& partial, appkit::Range& proposedSelection, const std::string& original,
                              appkit::Range originalSelection, std::string* error) override;

private:
    appkit::CharacterSet mDigitSet;
    appkit::CharacterSet mSeparatorSet;
    appkit::CharacterSet mInvertedSet;
    TimecodeFormat mFormat = kTimecodeFormat30;
};
