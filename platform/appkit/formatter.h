// Formatters stand between a text field's object value and its text: they
// write the object as text, read typed text back into an object, and judge
// each edit while the user types. Texts are UTF-8; ranges count UTF-16
// units, as the platform's do.
#pragma once

#include <string>

#include "appkit/attributedstring.h"
#include "appkit/propertyvalue.h"

namespace appkit {

class Formatter {
public:
    virtual ~Formatter() = default;

    virtual std::string stringForObjectValue(const PropertyValue& value) = 0;
    // False (and a reason) when the text makes no object.
    virtual bool getObjectValue(PropertyValue& value, const std::string& text, std::string* error) = 0;
    // Judges the text an edit would leave (`partial`, with the selection it
    // would have) against the text and selection before the edit. True
    // accepts the edit as typed. False refuses it; a formatter that also
    // changed `partial` (and `proposedSelection`) has the field show that
    // text instead, otherwise the field keeps the text before the edit.
    virtual bool isPartialStringValid(std::string& partial, Range& proposedSelection, const std::string& original,
                                      Range originalSelection, std::string* error);
};

// The characters of a set, for formatters that sort typed characters.
class CharacterSet {
public:
    // The digits 0 to 9.
    static CharacterSet decimalDigitCharacterSet();
    static CharacterSet characterSetWithCharactersInString(const std::string& characters);
    CharacterSet invertedSet() const;
    bool characterIsMember(char32_t character) const;

private:
    std::u32string members_;
    bool inverted_ = false;
};

}  // namespace appkit
