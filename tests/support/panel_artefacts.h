#pragma once

#include <artefact_path.h>

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

// Rendered forms stay in the build folder for people to look at; the tests
// read back from them what they must show.
namespace panel_artefacts {

// The pixels within `area` of `image` that match `wanted`.
template <class Wanted>
int pixelsIn(const QImage& image, QRect area, Wanted wanted)
{
    area = area.intersected(image.rect());
    int found = 0;
    for (int x = area.left(); x <= area.right(); ++x)
        for (int y = area.top(); y <= area.bottom(); ++y) found += wanted(image.pixelColor(x, y));
    return found;
}

// The same within `widget`'s rectangle, `image` being a rendering of `root`.
template <class Wanted>
int pixelsIn(const QImage& image, const QWidget* root, const QWidget* widget, Wanted wanted)
{
    return pixelsIn(image, QRect(widget->mapTo(root, QPoint(0, 0)), widget->size()), wanted);
}

inline bool dark(const QColor& c) { return c.lightness() < 100; }

// Dark pixels of `widget`: its text, lines and dark fills, none of the
// light backgrounds and greyed text of the style.
inline int inkIn(const QImage& image, const QWidget* root, const QWidget* widget)
{
    return pixelsIn(image, root, widget, dark);
}

// Whether `widget` shows in `image`, a rendering of `root`, where it lies
// in `root`: the opaque dark pixels of the widget's own rendering are dark at
// the same places in `image`, give or take the antialiasing over another
// background. A widget with nothing dark to show, hidden, covered or drawn
// elsewhere fails; a few pixels may differ (a blinking cursor).
inline ::testing::AssertionResult drawnInPlace(const QImage& image, const QWidget* root, QWidget* widget)
{
    const QImage own = widget->grab().toImage();
    const QPoint at = widget->mapTo(root, QPoint(0, 0));
    int ink = 0;
    int found = 0;
    for (int y = 0; y < own.height(); ++y)
        for (int x = 0; x < own.width(); ++x) {
            const QColor c = own.pixelColor(x, y);
            if (c.alpha() < 255 || !dark(c)) continue;
            ++ink;
            const QPoint there = at + QPoint(x, y);
            found += image.rect().contains(there) && image.pixelColor(there).lightness() < 160;
        }
    if (ink > 0 && found * 20 >= ink * 19) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << widget->objectName().toStdString() << ": " << found << " of its " << ink
                                         << " dark pixels where it lies";
}

} // namespace panel_artefacts
