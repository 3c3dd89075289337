#pragma once

#include <artefact_path.h>

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>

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

} // namespace panel_artefacts
