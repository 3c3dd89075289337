#pragma once

#include <QString>

#include <string>

// How text from the vehicle (names, ids, alarm descriptions) is cut for
// showing. The panel shows it as plain text, cut; what it stores and sends
// stays whole. Qt Core only: no widget is needed to decide it.
namespace display_text {

// Labels, list items and boxes: station, map and vehicle names are a few
// dozen characters; the bound keeps laying out and measuring a label cheap
// whatever the vehicle sends.
inline constexpr int kShownChars = 256;
// An alarm's description in the log: a sentence or two. The log keeps
// thousands of lines, so one line must stay small too.
inline constexpr int kAlarmChars = 1024;

// U+2026, which ends a cut text.
inline constexpr char16_t kEllipsis = u'\u2026';

// `text` itself when it has at most `maxChars` UTF-16 units; else its start
// followed by the ellipsis, at most `maxChars` units in all. The cut never
// falls inside a surrogate pair. Nothing for a `maxChars` below 1.
QString shownText(const QString& text, int maxChars = kShownChars);
// The same for UTF-8 as the vehicle sends it; only the start that can be
// shown is decoded, so a name of megabytes costs no more than a short one.
QString shownText(const std::string& utf8, int maxChars = kShownChars);

} // namespace display_text
