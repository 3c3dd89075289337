/*
 * Measures screenshots by counting pixels. foregroundShare takes the most frequent colour as the
 * background and counts the pixels clearly different from it; laserShare counts the light cyan
 * pixels. Both convert to RGB32 first, return 0 for a null image and divide by the image's total
 * pixel count.
 */
#include "image_check.h"

#include <QColor>
#include <QHash>
#include <QImage>

#include <algorithm>
#include <cstdlib>

namespace demohost {

double foregroundShare(const QImage& image)
{
    if (image.isNull()) return 0;
    const QImage pixels = image.convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, long> counts;
    for (int y = 0; y < pixels.height(); ++y)
        for (int x = 0; x < pixels.width(); ++x) ++counts[pixels.pixel(x, y)];
    QRgb background = 0;
    long most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) most = it.value(), background = it.key();

    // Antialiased edges of the background's own shade do not count.
    const auto near = [background](QRgb c) {
        // The distance is the sum of the channel differences. On a white background, (240,240,240)
        // differs by 45 and (230,240,250) by 25+15+5=45, so both are treated as background.
        return std::abs(qRed(c) - qRed(background)) + std::abs(qGreen(c) - qGreen(background)) +
                   std::abs(qBlue(c) - qBlue(background)) <
               48;
    };
    long foreground = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (!near(it.key())) foreground += it.value();
    return static_cast<double>(foreground) / (static_cast<double>(pixels.width()) * pixels.height());
}

double laserShare(const QImage& image)
{
    if (image.isNull()) return 0;
    const QImage pixels = image.convertToFormat(QImage::Format_RGB32);
    long cyan = 0;
    for (int y = 0; y < pixels.height(); ++y)
        for (int x = 0; x < pixels.width(); ++x) {
            const QRgb c = pixels.pixel(x, y);
            // For example, (200,250,245) counts: green and blue are at least 240, and 200+10 is at
            // most 245. (240,250,245) does not count, since 250 exceeds 245.
            if (qGreen(c) >= 240 && qBlue(c) >= 240 && qRed(c) + 10 <= std::min(qGreen(c), qBlue(c))) ++cyan;
        }
    return static_cast<double>(cyan) / (static_cast<double>(pixels.width()) * pixels.height());
}

} // namespace demohost
