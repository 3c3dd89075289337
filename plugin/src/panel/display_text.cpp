#include "panel/display_text.h"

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

} // namespace display_text
