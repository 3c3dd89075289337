/*
 * Shows the display preferences in a frameless dialog whose seven line edits are only written,
 * never read. Each update method formats its number and passes it to fill, and the keyboard
 * manager is only held here.
 */
#include "panel/setting_form.h"

#include "ui_setting_form.h"

#include <QLineEdit>
#include <QSignalBlocker>

#include <utility>

namespace {

void fill(QLineEdit* edit, const QString& text)
{
    // Blocked signals keep a fill from reaching any code connected to the edit's change signals.
    const QSignalBlocker quiet(edit);
    edit->setText(text);
}

} // namespace

AgvSettingForm::AgvSettingForm(std::shared_ptr<zuno::velmo::KeyboardManager> keyboardManager, QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::AgvSettingForm)
    , keyboardManager_(std::move(keyboardManager))
{
    setupUi();
}

// ui is a plain owned pointer, created in the constructor and deleted only here.
AgvSettingForm::~AgvSettingForm() { delete ui; }

void AgvSettingForm::setupUi()
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint);
}

void AgvSettingForm::updateScaleAGV(int scale) { fill(ui->le_scale_agv, QString::number(scale)); }
void AgvSettingForm::updateScaleLM(int scale) { fill(ui->le_scale_lm, QString::number(scale)); }
void AgvSettingForm::updateScaleDistance(int scale) { fill(ui->le_scale_distance, QString::number(scale)); }
void AgvSettingForm::updateScaleAxis(int scale) { fill(ui->le_scale_axis, QString::number(scale)); }
void AgvSettingForm::updateBlur(int blur) { fill(ui->le_blur, QString::number(blur)); }
void AgvSettingForm::updateResolution(double resolution)
{
    // One decimal place, so 1.26 shows as "1.3".
    fill(ui->le_resolution, QString::number(resolution, 'f', 1));
}
void AgvSettingForm::updateMaxLogCount(int count) { fill(ui->le_max_log_count, QString::number(count)); }
