#pragma once

#include <map_canvas/map_item.h>

#include <QFont>
#include <QString>

// An advanced point of the map: a named station with its heading.
class LocationMark : public MapItem {
public:
    explicit LocationMark(const QString& name);

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QString name_;
    int L_;
    QFont font_;
    QRectF bounds_;
};
