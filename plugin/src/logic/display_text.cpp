#include "logic/display_text.h"

#include <algorithm>

namespace display_text {

QString shownText(const QString& text, int maxChars)
{
    if (maxChars < 1) return QString();
    if (text.size() <= maxChars) return text;
    int kept = maxChars - 1; // room for the ellipsis
    // Half a pair would show as a box or a question mark.
    if (kept > 0 && text.at(kept - 1).isHighSurrogate()) --kept;
    QString shown;
    shown.reserve(kept + 1);
    shown.append(text.constData(), kept);
    shown.append(QChar(kEllipsis));
    return shown;
}

QString shownText(const std::string& utf8, int maxChars)
{
    if (maxChars < 1) return QString();
    // Every 4 bytes decode to at least one UTF-16 unit, valid or not, and a
    // sequence cut at the end spoils at most its own 3 bytes: this many bytes
    // give more units than fit, all ahead of the spoilt end.
    const std::size_t enough = 4 * (static_cast<std::size_t>(maxChars) + 2);
    const std::size_t taken = std::min(utf8.size(), enough);
    return shownText(QString::fromUtf8(utf8.data(), static_cast<int>(taken)), maxChars);
}

} // namespace display_text
