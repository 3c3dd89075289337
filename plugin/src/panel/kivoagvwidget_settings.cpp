// The panel's settings: the setters the installation view pushes the node's
// settings through, the unit labels, the distance keyboards, the three check
// boxes of the advanced page, the language and the second-localisation file.

#include "panel/kivoagvwidget.h"

#include "ui_kivoagvwidget.h"

#include "logic/unit_measures.h"
#include "panel/second_local_config.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QSignalBlocker>
#include <QTranslator>

#include <algorithm>
#include <cmath>
#include <utility>

using zuno::velmo::AgvSpeed;
using zuno::velmo::AngularSpeed;
using zuno::velmo::Distance;
using zuno::velmo::UnitType;

namespace {

// Fills an editable widget without a signal from it.
void fill(QLineEdit* edit, const QString& text)
{
    const QSignalBlocker quiet(edit);
    edit->setText(text);
}

QString twoDecimals(double value) { return QString::number(value, 'f', 2); }

// Texts the panel shows for a state; after a change of language they show the
// same state in the new one.
struct StateText {
    const char* context;
    const char* source;
};
const StateText kStateTexts[] = {
    {"KivoAgvWidget", QT_TRANSLATE_NOOP("KivoAgvWidget", "Connect")},
    {"KivoAgvWidget", QT_TRANSLATE_NOOP("KivoAgvWidget", "Disconnect")},
    {"KivoAgvWidget", QT_TRANSLATE_NOOP("KivoAgvWidget", "Connecting")},
    {"KivoAgvWidget", QT_TRANSLATE_NOOP("KivoAgvWidget", "pause")},
    {"KivoAgvWidget", QT_TRANSLATE_NOOP("KivoAgvWidget", "continue")},
    {"KivoAgvWidget", QT_TRANSLATE_NOOP("KivoAgvWidget", "relocate failed")},
    {"KivoAgvWidget", QT_TRANSLATE_NOOP("KivoAgvWidget", "relocate succ")},
    {"KivoAgvWidget", QT_TRANSLATE_NOOP("KivoAgvWidget", "relocating...")},
    {"KivoAgvWidget", QT_TRANSLATE_NOOP("KivoAgvWidget", "relocate finish")},
    {"KivoAgvWidget", QT_TRANSLATE_NOOP("KivoAgvWidget", "relocate unconfirm")},
    {"KivoAgvWidget", QT_TRANSLATE_NOOP("KivoAgvWidget", "slowed")},
    {"KivoAgvWidget", QT_TRANSLATE_NOOP("KivoAgvWidget", "blocked")},
    {"KivoAgvWidget", QT_TRANSLATE_NOOP("KivoAgvWidget", "unblocked")},
    {"KivoAgvWidget", QT_TRANSLATE_NOOP("KivoAgvWidget", "On")},
    {"KivoAgvWidget", QT_TRANSLATE_NOOP("KivoAgvWidget", "Off")},
    {"QObject", QT_TRANSLATE_NOOP("QObject", "Charging")},
    {"QObject", QT_TRANSLATE_NOOP("QObject", "Idle")},
};

QString translated(const StateText& state) { return QCoreApplication::translate(state.context, state.source); }

// What one label or button shows, and the state text it shows, if any.
struct Shown {
    QPointer<QWidget> widget;
    QString text;
    QPixmap pixmap;
    const StateText* state = nullptr;
};

QString textOf(const QWidget* widget)
{
    if (auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
    return QString();
}

QPixmap pixmapOf(const QWidget* widget)
{
    auto* label = qobject_cast<const QLabel*>(widget);
    return label ? label->pixmap(Qt::ReturnByValue) : QPixmap();
}

void showAgain(const Shown& shown, const QString& text)
{
    if (auto* label = qobject_cast<QLabel*>(shown.widget.data())) {
        if (shown.pixmap.isNull())
            label->setText(text);
        else
            label->setPixmap(shown.pixmap);
    } else if (auto* button = qobject_cast<QAbstractButton*>(shown.widget.data())) {
        button->setText(text);
    }
}

} // namespace

// Setters.

void KivoAgvWidget::updateUnitType(int type)
{
    unitType = type;
    // The labels beside the fields follow at once, connected or not.
    updateUnit();
}

void KivoAgvWidget::updateIPAddress(const QString& address) { fill(panelUi->le_ip, address); }

void KivoAgvWidget::updateSafeDetect(bool on)
{
    {
        const QSignalBlocker quiet(panelUi->chk_safeDetect);
        panelUi->chk_safeDetect->setChecked(on);
    }
    rpcServer->setSafetyDetect(on);
}

void KivoAgvWidget::updateAutoReconnect(std::string autoReconnect)
{
    const QSignalBlocker quiet(panelUi->chk_auto_reconnect);
    panelUi->chk_auto_reconnect->setChecked(autoReconnect == "true");
}

void KivoAgvWidget::updateStopDistance(double metres)
{
    fill(panelUi->le_stop_dist, twoDecimals(Distance(metres).getAs(UnitType(unitType))));
    rpcServer->setStopDist(metres);
}

void KivoAgvWidget::updateSlowDistance(double metres)
{
    fill(panelUi->le_slow_dist, twoDecimals(Distance(metres).getAs(UnitType(unitType))));
    rpcServer->setSlowDist(metres);
}

void KivoAgvWidget::updateSpeed(double speed, double wspeed)
{
    fill(panelUi->le_speed, twoDecimals(AgvSpeed(speed).getAs(UnitType(unitType))));
    fill(panelUi->le_wspeed, twoDecimals(AngularSpeed(wspeed).getAs(UnitType(unitType))));
    jogSpeed = speed;
    jogWSpeed = wspeed;
}

// Whoever set them last (the operator, the installation, a program's safe
// detect line), the page shows what the bridge uses, and emits nothing: the
// installation keeps what the operator saved.
void KivoAgvWidget::showSafetySettingsInForce()
{
    const bool on = rpcServer->getSafetyDetect();
    if (panelUi->chk_safeDetect->isChecked() != on) {
        const QSignalBlocker quiet(panelUi->chk_safeDetect);
        panelUi->chk_safeDetect->setChecked(on);
    }
    const UnitType unit = UnitType(unitType);
    for (const auto& [field, metres] : {std::pair{panelUi->le_stop_dist, rpcServer->getStopDist()},
                                        std::pair{panelUi->le_slow_dist, rpcServer->getSlowDist()}}) {
        const QString text = twoDecimals(Distance(metres).getAs(unit));
        if (field->text() != text) fill(field, text);
    }
}

void KivoAgvWidget::updateUnit()
{
    const UnitType unit = UnitType(unitType);
    panelUi->lbl_stop_dist_unit->setText(Distance::suffix(unit));
    panelUi->lbl_slow_dist_unit->setText(Distance::suffix(unit));
    panelUi->lbl_vw_unit->setText(QStringLiteral("vw(") + AngularSpeed::suffix(unit) + QStringLiteral("):"));
    panelUi->lbl_vx_unit->setText(QStringLiteral("vx(") + AgvSpeed::suffix(unit) + QStringLiteral("):"));
}

// Keyboards of the two distance fields.

bool KivoAgvWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (endsJogPress(watched, event)) stopJog();
    if (event->type() == QEvent::MouseButtonPress) {
        for (QLineEdit* field : {panelUi->le_stop_dist, panelUi->le_slow_dist})
            if (watched == field && field->isEnabled() && !field->isReadOnly()) registerDistanceKeyboard(field);
    }
    return QWidget::eventFilter(watched, event);
}

void KivoAgvWidget::registerDistanceKeyboard(QLineEdit* field)
{
    if (!keyboardManager) return;
    // The host may keep the keyboard after the panel is gone.
    const QPointer<QLineEdit> guarded(field);
    keyboardManager->registerPositiveDoubleKeyboard(
        field, [guarded] { return guarded ? guarded->text().toUtf8().toStdString() : std::string(); }, nullptr,
        [this, guarded](const std::string& entry) {
            if (guarded) enterDistance(guarded, entry);
        });
}

void KivoAgvWidget::enterDistance(QLineEdit* field, const std::string& entry)
{
    bool ok = false;
    const double value = QString::fromUtf8(entry.c_str()).toDouble(&ok);
    // A typo must not reach the bridge as NaN or as the 0 of a failed read:
    // either turns the safety detection off without a word.
    if (!ok || !std::isfinite(value) || value < 0) {
        qDebug().noquote() << QStringLiteral("Distance entry \"%1\" ignored: not a number of 0 or more")
                                  .arg(QString::fromUtf8(entry.c_str()));
        return;
    }
    field->setText(twoDecimals(value));
    const double metres = Distance(value, UnitType(unitType));
    if (field == panelUi->le_stop_dist) {
        emit setStopDistance(value);
        rpcServer->setStopDist(metres);
    } else {
        emit setSlowDistance(value);
        rpcServer->setSlowDist(metres);
    }
}

double KivoAgvWidget::fieldMetres(const QLineEdit* field) const
{
    return Distance(field->text().toDouble(), UnitType(unitType));
}

// Check boxes.

void KivoAgvWidget::slot_enable_safe_detect(bool on, double stop, double slow)
{
    rpcServer->configSafeDetect(on, stop, slow);
}

void KivoAgvWidget::on_chk_safeDetect_clicked(bool on)
{
    const double slow = fieldMetres(panelUi->le_slow_dist);
    const double stop = fieldMetres(panelUi->le_stop_dist);
    slot_enable_safe_detect(on, stop, slow);
    emit setSafeDectect(panelUi->chk_safeDetect->isChecked());
}

void KivoAgvWidget::on_chk_auto_reconnect_clicked(bool)
{
    emit setAutoReconnect(panelUi->chk_auto_reconnect->isChecked() ? "true" : "false");
}

void KivoAgvWidget::on_chk_second_local_clicked() { set_second_local_config(); }

// An edit finishes with Return and again when the field loses the focus:
// the file is written once for what was changed since it was last written.
void KivoAgvWidget::keepSecondLocalEdits()
{
    const std::array<QLineEdit*, 3> fields = secondLocalFields();
    if (std::any_of(fields.begin(), fields.end(), [](const QLineEdit* field) { return field->isModified(); }))
        set_second_local_config();
}

std::array<QLineEdit*, 3> KivoAgvWidget::secondLocalFields() const
{
    return {panelUi->le_forward_adjust, panelUi->le_backward_adjust, panelUi->le_theta_adjust};
}

// Language.

void KivoAgvWidget::updateLanguage(const QString& lang)
{
    auto* next = new QTranslator(this);
    next->setObjectName(QStringLiteral("langTranslator"));
    const bool loaded = next->load(QStringLiteral(":/kivo_agv_%1.qm").arg(lang));
    if (!loaded) {
        // The form keeps its texts.
        if (langTranslator) QCoreApplication::removeTranslator(langTranslator);
        delete langTranslator;
        langTranslator = next;
        return;
    }
    retranslateKeepingState(next);
}

// Retranslating sets every text of the form again. What the panel itself
// shows (values, states, images) must survive it: a text that differs from
// the form's own was written at run time, and comes back, in the new
// language when it names a state.
void KivoAgvWidget::retranslateKeepingState(QTranslator* next)
{
    std::vector<Shown> shown;
    for (QWidget* widget : findChildren<QWidget*>())
        if (qobject_cast<QLabel*>(widget) || qobject_cast<QAbstractButton*>(widget))
            shown.push_back({widget, textOf(widget), pixmapOf(widget), nullptr});

    // The form's own texts in the old language tell the written ones apart.
    panelUi->retranslateUi(this);
    std::vector<Shown> written;
    for (Shown& one : shown) {
        // Setting a label's text clears its image.
        const bool imageKept = one.pixmap.isNull() || !pixmapOf(one.widget).isNull();
        if (textOf(one.widget) == one.text && imageKept) continue;
        for (const StateText& state : kStateTexts)
            if (translated(state) == one.text) one.state = &state;
        written.push_back(std::move(one));
    }

    if (langTranslator) QCoreApplication::removeTranslator(langTranslator);
    delete langTranslator;
    langTranslator = next;
    QCoreApplication::installTranslator(langTranslator);
    panelUi->retranslateUi(this);
    for (const Shown& one : written) showAgain(one, one.state ? translated(*one.state) : one.text);
}

// Second-localisation file.

void KivoAgvWidget::get_second_local_config()
{
    QDir().mkpath(second_local_config::directory());
    const second_local_config::Loaded loaded = second_local_config::load(second_local_config::filePath());
    if (!loaded.problem.isEmpty()) openBox(BoxKind::SettingsFile, QString(), loaded.problem, QMessageBox::Ok);
    const std::optional<second_local_config::Fields>& fields = loaded.fields;
    if (!fields) return;
    panelUi->chk_second_local->setChecked(fields->is_second_local);
    panelUi->le_forward_adjust->setText(fields->forwardDist);
    panelUi->le_backward_adjust->setText(fields->backwardDist);
    panelUi->le_theta_adjust->setText(fields->theta);
}

void KivoAgvWidget::set_second_local_config()
{
    second_local_config::Fields fields;
    fields.is_second_local = panelUi->chk_second_local->isChecked();
    fields.forwardDist = panelUi->le_forward_adjust->text();
    fields.backwardDist = panelUi->le_backward_adjust->text();
    fields.theta = panelUi->le_theta_adjust->text();
    second_local_config::save(second_local_config::filePath(), fields);
    for (QLineEdit* field : secondLocalFields()) field->setModified(false);
}
