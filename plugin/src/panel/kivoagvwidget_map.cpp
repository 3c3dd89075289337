// The panel's map page, jog motion, navigation, relocation and digital outputs.

#include "panel/kivoagvwidget.h"

#include "ui_kivoagvwidget.h"

void KivoAgvWidget::slot_refresh_map() {}
void KivoAgvWidget::slot_refresh_relocate_status() {}

void KivoAgvWidget::on_pbn_refresh_map_clicked() {}
void KivoAgvWidget::on_pbn_download_map_clicked() {}

// The polling thread sends the request once the control client is connected.
void KivoAgvWidget::on_pbn_loadmap_clicked()
{
    const QString name = panelUi->cmb_maplist->currentText();
    requestLoadMap(name);
    panelUi->lbl_agv_current_map->setText(name);
}

void KivoAgvWidget::on_pbn_move_forward_pressed() {}
void KivoAgvWidget::on_pbn_move_forward_released() {}
void KivoAgvWidget::on_pbn_move_backward_pressed() {}
void KivoAgvWidget::on_pbn_move_backward_released() {}
void KivoAgvWidget::on_pbn_rotate_clockwise_pressed() {}
void KivoAgvWidget::on_pbn_rotate_clockwise_released() {}
void KivoAgvWidget::on_pbn_rotate_anti_clockwise_pressed() {}
void KivoAgvWidget::on_pbn_rotate_anti_clockwise_released() {}

void KivoAgvWidget::on_pbn_move_to_target_clicked() {}
void KivoAgvWidget::on_pbn_pause_continue_navigation_clicked() {}
void KivoAgvWidget::on_pbn_cancel_navigation_clicked() {}

void KivoAgvWidget::on_pbn_relocate_clicked() {}
void KivoAgvWidget::on_pbn_confirm_position_clicked() {}

int KivoAgvWidget::toggleDigitalOutput(int) { return 0; }

void KivoAgvWidget::on_pbn_DO0_clicked() { toggleDigitalOutput(0); }
void KivoAgvWidget::on_pbn_DO1_clicked() { toggleDigitalOutput(1); }
void KivoAgvWidget::on_pbn_DO2_clicked() { toggleDigitalOutput(2); }
void KivoAgvWidget::on_pbn_DO3_clicked() { toggleDigitalOutput(3); }
void KivoAgvWidget::on_pbn_DO4_clicked() { toggleDigitalOutput(4); }
void KivoAgvWidget::on_pbn_DO5_clicked() { toggleDigitalOutput(5); }
void KivoAgvWidget::on_pbn_DO6_clicked() { toggleDigitalOutput(6); }
void KivoAgvWidget::on_pbn_DO7_clicked() { toggleDigitalOutput(7); }
void KivoAgvWidget::on_pbn_DO8_clicked() { toggleDigitalOutput(8); }
void KivoAgvWidget::on_pbn_DO9_clicked() { toggleDigitalOutput(9); }
