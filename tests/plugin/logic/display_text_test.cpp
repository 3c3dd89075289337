#include "logic/display_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// How a text from the vehicle is cut for showing.

using display_text::shownText;

namespace {

const QString kEllipsis(QChar(display_text::kEllipsis));

// U+1F600, one code point in two UTF-16 units.
const QString kPair = QString::fromUtf8("\xF0\x9F\x98\x80");

TEST(DisplayText, CutsLongTextWithAnEllipsis)
{
    struct Case {
        const char* name;
        QString text;
        int maxChars;
        QString shown;
    };
    const QString x5 = QString(5, 'x');
    const std::vector<Case> cases = {
        {"empty", QString(), 4, QString()},
        {"short", "abc", 4, "abc"},
        {"exactly the limit", "abcd", 4, "abcd"},
        {"one over", "abcde", 4, "abc" + kEllipsis},
        {"far over", QString(100000, 'n'), 8, QString(7, 'n') + kEllipsis},
        {"markup stays as it is", "<img src=\"/etc/hostname\">", 256, "<img src=\"/etc/hostname\">"},
        {"markup cut", "<img src=\"/etc/hostname\">", 6, "<img " + kEllipsis},
        {"a pair before the cut stays whole", "ab" + kPair + "cd", 5, "ab" + kPair + kEllipsis},
        {"a pair across the cut goes whole", "abc" + kPair + "d", 5, "abc" + kEllipsis},
        {"a pair as the last units fits", "abc" + kPair, 5, "abc" + kPair},
        {"only the ellipsis", x5, 1, kEllipsis},
        {"a pair alone at the cut", kPair + "x", 2, kEllipsis},
        {"nothing below one", x5, 0, QString()},
        {"nothing for a negative limit", x5, -3, QString()},
        {"the default limit", QString(display_text::kShownChars, 'y'), display_text::kShownChars,
         QString(display_text::kShownChars, 'y')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString shown = shownText(c.text, c.maxChars);
        EXPECT_EQ(shown, c.shown);
        EXPECT_LE(shown.size(), std::max(c.maxChars, 0));
        // No lone half of a pair anywhere.
        for (int i = 0; i < shown.size(); ++i) {
            const bool pairedHigh = !shown.at(i).isHighSurrogate() ||
                                    (i + 1 < shown.size() && shown.at(i + 1).isLowSurrogate());
            const bool pairedLow = !shown.at(i).isLowSurrogate() || (i > 0 && shown.at(i - 1).isHighSurrogate());
            EXPECT_TRUE(pairedHigh && pairedLow) << "unit " << i;
        }
    }
    EXPECT_EQ(shownText(QString(display_text::kShownChars + 1, 'y')),
              QString(display_text::kShownChars - 1, 'y') + kEllipsis);
}

// The lists show up to 256 characters: a name of exactly 256 shows whole, one
// of 257 as its first 255 and the ellipsis, however many bytes each
// character takes in UTF-8.
TEST(DisplayText, ANameOf256CharactersShowsWhole)
{
    for (const char* character : {"y", "\xC3\xA9", "\xE2\x82\xAC"}) {
        SCOPED_TRACE(character);
        std::string exact, over;
        for (int i = 0; i < 256; ++i) exact += character;
        over = exact + character;
        const QString exactText = QString::fromStdString(exact);
        const QString overText = QString::fromStdString(over);
        ASSERT_EQ(exactText.size(), 256);
        EXPECT_EQ(shownText(exactText), exactText);
        EXPECT_EQ(shownText(exact), exactText);
        EXPECT_EQ(shownText(overText), exactText.left(255) + kEllipsis);
        EXPECT_EQ(shownText(over), exactText.left(255) + kEllipsis);
    }
}

// From UTF-8, only the start is decoded: the same text as decoding it all,
// whatever character falls at the end of the part decoded.
TEST(DisplayText, CutsUtf8AsTheDecodedText)
{
    const std::string euro = "\xE2\x82\xAC";     // 3 bytes, one unit
    const std::string face = "\xF0\x9F\x98\x80"; // 4 bytes, two units
    struct Case {
        const char* name;
        std::string utf8;
    };
    std::vector<Case> cases = {
        {"short", "hall"},
        {"5 MB", std::string(5 * 1024 * 1024, 'n')},
        {"broken bytes", std::string(2000, '\xFF')},
    };
    for (int shift = 0; shift < 4; ++shift) {
        cases.push_back({"three-byte characters", std::string(shift, 'a')});
        cases.push_back({"pairs", std::string(shift, 'a')});
        for (int i = 0; i < 400; ++i) {
            cases[cases.size() - 2].utf8 += euro;
            cases.back().utf8 += face;
        }
    }
    for (const Case& c : cases)
        for (const int maxChars : {1, 7, 256}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(c.utf8.size()) + " bytes, limit " +
                         std::to_string(maxChars));
            EXPECT_EQ(shownText(c.utf8, maxChars), shownText(QString::fromStdString(c.utf8), maxChars));
        }
    EXPECT_EQ(shownText(std::string("abc"), 0), QString());
}

} // namespace
