// The panel's data refresh, status bar, alarm log and safety measurement.

#include "panel/kivoagvwidget.h"

#include "ui_kivoagvwidget.h"

#include <QPaintEvent>

void KivoAgvWidget::slot_refresh_agv_data() {}

void KivoAgvWidget::paintEvent(QPaintEvent* event) { QWidget::paintEvent(event); }

void KivoAgvWidget::on_pbn_errors_clicked() { panelUi->tbw_agv->setCurrentIndex(3); }

void KivoAgvWidget::rasterizeNormalPoints(double, std::vector<std::vector<int>>& grid) { grid.clear(); }

void KivoAgvWidget::getLaserPointInRange(double, std::vector<QPointF>&) {}

bool KivoAgvWidget::isPeopleNear(const std::vector<QPointF>&, const std::vector<std::vector<int>>&, double,
                                 double& distance, QPointF&)
{
    distance = 1000;
    return false;
}
