#include "appkit/rtf.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "appkit/attributedstring.h"

namespace appkit {

namespace {

// Windows-1252 at 0x80 to 0x9F (unassigned codes read as themselves); the
// rest of the upper half is Latin-1.
constexpr char16_t kWindows1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D,
    0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A,
    0x0153, 0x009D, 0x017E, 0x0178,
};

// Indexed by byte minus 0x80 for the whole upper half, unlike the Windows table, which covers only
// 0x80 to 0x9F.
constexpr char16_t kMacRoman[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7,
    0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4, 0x00F6, 0x00F5,
    0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF, 0x00AE, 0x00A9,
    0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211,
    0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248,
    0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D,
    0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7,
    0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1, 0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,
    0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD,
    0x02DB, 0x02C7,
};

// Groups whose content is not text.
constexpr std::string_view kSkippedDestinations[] = {
    "fonttbl", "colortbl", "stylesheet", "info", "pict", "header", "footer", "headerl", "headerr", "footerl",
    "footerr", "listtable", "listoverridetable", "rsidtbl", "generator", "xmlnstbl", "themedata",
    "colorschememapping", "latentstyles", "datastore", "filetbl", "revtbl", "object", "fldinst",
    "expandedcolortbl", "footnote", "annotation",
};

// A control word paired with the one character it stands for.
struct WordText {
    std::string_view word;
    char16_t text;
};

// Control words that stand for one character.
constexpr WordText kCharacterWords[] = {
    {"par", u'\n'},       {"line", u'\n'},      {"row", u'\n'},        {"sect", u'\n'},      {"page", u'\n'},
    {"tab", u'\t'},       {"cell", u'\t'},      {"bullet", 0x2022},    {"endash", 0x2013},   {"emdash", 0x2014},
    {"lquote", 0x2018},   {"rquote", 0x2019},   {"ldblquote", 0x201C}, {"rdblquote", 0x201D}, {"emspace", 0x2003},
    {"enspace", 0x2002},
};

// Chosen by \mac, \ansi or \ansicpg and held for the rest of the document, since it lives in the
// reader and not in a group.
enum class Charset { Windows1252, MacRoman };

// Copied into every nested group, so a change made inside a group ends at its closing brace.
struct GroupState {
    bool skipped = false;
    int unicodeSkip = 1;  // fallback characters after \uN
};

class RtfReader {
public:
    explicit RtfReader(std::string_view rtf) : in_(rtf) {}

    std::string read() {
        // The first entry stands for the document's own group, whose opening brace the caller has
        // already removed.
        std::vector<GroupState> stack{GroupState{}};
        while (pos_ < in_.size()) {
            const char c = in_[pos_++];
            if (c == '{') {
                stack.push_back(stack.back());
                // Marks that the next control may name a destination for this group.
                destinationStart_ = true;
            } else if (c == '}') {
                // The document's closing brace ends reading, and anything after it is ignored.
                if (stack.size() <= 1) break;  // the document's group has ended
                stack.pop_back();
                destinationStart_ = false;
            } else if (c == '\\') {
                controlSequence(stack.back());
            } else if (c == '\r' || c == '\n') {
                // Line breaks of the file are not text.
            } else {
                destinationStart_ = false;
                emit(stack.back(), decodeByte(static_cast<unsigned char>(c)));
            }
        }
        return utf8FromUtf16(out_);
    }

private:
    void emit(const GroupState& state, char16_t c) {
        if (pendingFallback_ > 0) {
            --pendingFallback_;
            return;
        }
        if (!state.skipped) out_.push_back(c);
    }

    char16_t decodeByte(unsigned char byte) const {
        // ASCII is unchanged. Windows-1252 bytes from 0xA0 up return the same code point, so \'e9
        // gives U+00E9.
        if (byte < 0x80) return byte;
        if (charset_ == Charset::MacRoman) return kMacRoman[byte - 0x80];
        if (byte < 0xA0) return kWindows1252[byte - 0x80];
        return byte;
    }

    static bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    void controlSequence(GroupState& state) {
        // A backslash at the very end of the input is dropped.
        if (pos_ >= in_.size()) return;
        const char c = in_[pos_];
        // Any non-letter after the backslash is a one-character control symbol.
        if (!isLetter(c)) {
            ++pos_;
            controlSymbol(state, c);
            return;
        }
        const size_t start = pos_;
        while (pos_ < in_.size() && isLetter(in_[pos_]) && pos_ - start < 32) ++pos_;
        const std::string_view word = in_.substr(start, pos_ - start);
        bool hasParameter = false;
        long parameter = 0;
        bool negative = false;
        if (pos_ < in_.size() && in_[pos_] == '-' && pos_ + 1 < in_.size() && isDigit(in_[pos_ + 1])) {
            negative = true;
            ++pos_;
        }
        for (int digits = 0; pos_ < in_.size() && isDigit(in_[pos_]); ++pos_) {
            // Longer numbers are not RTF; their digits are dropped.
            if (digits++ < 9) parameter = parameter * 10 + (in_[pos_] - '0');
            hasParameter = true;
        }
        if (negative) parameter = -parameter;
        // Only one space is consumed; a second space is text.
        if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;  // the delimiter belongs to the word
        controlWord(state, word, hasParameter, parameter);
    }

    void controlSymbol(GroupState& state, char c) {
        // Only a control directly after '{' can mark a destination, and any control clears that
        // chance for the rest of the group.
        const bool wasStart = destinationStart_;
        destinationStart_ = false;
        switch (c) {
        case '*':
            // An optional destination: skipped unless we know it, and we know none.
            if (wasStart) state.skipped = true;
            return;
        case '\'': {
            int value = 0;
            int digits = 0;
            // Takes up to two hex digits; \'e9 gives 233, which then goes through the document's
            // charset.
            while (digits < 2 && pos_ < in_.size() && std::isxdigit(static_cast<unsigned char>(in_[pos_]))) {
                const char h = in_[pos_++];
                // OR-ing with 0x20 lower-cases A to F, so the same subtraction serves both cases.
                value = value * 16 + (isDigit(h) ? h - '0' : (h | 0x20) - 'a' + 10);
                ++digits;
            }
            if (digits > 0) emit(state, decodeByte(static_cast<unsigned char>(value)));
            return;
        }
        case '~':
            emit(state, 0x00A0);
            return;
        case '_':
            emit(state, 0x2011);
            return;
        case '-':
            return;  // an optional hyphen
        // A backslash before a line break of the file is a paragraph break, unlike a bare line
        // break.
        case '\n':
        case '\r':
            emit(state, u'\n');
            return;
        default:
            emit(state, char16_t(static_cast<unsigned char>(c)));  // \\, \{, \} and the like
            return;
        }
    }

    void controlWord(GroupState& state, std::string_view word, bool hasParameter, long parameter) {
        const bool wasStart = destinationStart_;
        destinationStart_ = false;
        // A listed word is a destination only at the start of its group. "{\fonttbl ...}" is
        // skipped, while \fonttbl elsewhere emits nothing.
        if (wasStart && std::find(std::begin(kSkippedDestinations), std::end(kSkippedDestinations), word) !=
                            std::end(kSkippedDestinations)) {
            state.skipped = true;
            return;
        }
        // Other \ansicpg values leave the charset as it was.
        if (word == "mac" || (word == "ansicpg" && parameter == 10000)) {
            charset_ = Charset::MacRoman;
        } else if (word == "ansi" || (word == "ansicpg" && parameter == 1252)) {
            charset_ = Charset::Windows1252;
        } else if (word == "uc" && hasParameter) {
            // Held between 0 and 16 fallback characters.
            state.unicodeSkip = int(std::clamp(parameter, 0L, 16L));
        } else if (word == "u" && hasParameter) {
            // A signed 16-bit value; the fallback characters that follow are not text.
            emit(state, char16_t(parameter < 0 ? parameter + 65536 : parameter));
            pendingFallback_ = state.unicodeSkip;
        } else if (word == "bin" && hasParameter) {
            // Jumps over N raw bytes, stopping at the end of the input, so binary data never
            // reaches the text.
            pos_ += size_t(std::clamp(parameter, 0L, long(in_.size() - pos_)));
        } else {
            // Words not in the table, such as formatting words, emit nothing.
            for (const auto& w : kCharacterWords)
                if (w.word == word) emit(state, w.text);
        }
    }

    std::string_view in_;
    size_t pos_ = 0;
    std::u16string out_;
    Charset charset_ = Charset::Windows1252;
    // Set by '{' and cleared by the first text or control after it.
    bool destinationStart_ = false;  // nothing but the opening brace read in this group
    // Shared across groups, so a '}' does not cancel the pending fallback count.
    int pendingFallback_ = 0;
};

}  // namespace

std::optional<std::string> plainTextFromRtf(std::string_view rtf) {
    // Leading spaces, tabs and line breaks before the header are allowed.
    size_t start = 0;
    while (start < rtf.size() && (rtf[start] == ' ' || rtf[start] == '\t' || rtf[start] == '\r' || rtf[start] == '\n'))
        ++start;
    rtf.remove_prefix(start);
    // Anything not starting "{\rtf" after that whitespace is not a document and gives nullopt.
    if (rtf.substr(0, 5) != "{\\rtf") return std::nullopt;
    // Read inside the document's own group.
    return RtfReader(rtf.substr(1)).read();
}

}  // namespace appkit
