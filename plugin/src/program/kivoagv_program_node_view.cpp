/*
 * Builds and drives the Qt form on which the host's currently shown Kivoagv node is edited,
 * writing each operator change straight into that node. updateUnit sets unit labels and limits,
 * and updateUi copies the node's stored values into the controls, converting SI numbers to the
 * host's unit; with no node shown, the form is reset. Slots read the current node again on every
 * event, so a form that outlives or switches nodes never writes to a stale one. The advanced-point
 * list is filled by an asynchronous map look-up that updateUi starts, and its answer is taken only
 * if the same node is still shown. Programmatic fills are done under signal blockers so they do
 * not call the slots that edit nodes.
 */
#include "program/kivoagv_program_node_view.h"

#include "logic/display_text.h"
#include "logic/unit_measures.h"
#include "precondition.h"
#include "program/advanced_points.h"
#include "program/kivoagv_program_node_contribution.h"
#include "ui_kivoagvprogramnodeview.h"

#include <vehicle_client/kivoagv_status.h>

#include <QButtonGroup>
#include <QDebug>
#include <QLayout>
#include <QSignalBlocker>

#include <string>

using namespace zuno::velmo;

namespace {

// Draws a rounded grey border round the command group boxes only, not their child widgets.
const char* const kGroupStyle = ".QWidget {border: 1px solid #A8A8A8; border-radius: 5px;}";

// A stored SI number as the operator reads it; an empty text stays empty.
template <class Measure>
QString displayText(const std::string& stored, UnitType unit)
{
    // Returning empty keeps an unset value blank instead of showing 0.
    if (stored.empty()) return {};
    const double si = QString::fromStdString(stored).toDouble();
    // For example, a stored "1.25" shows as Measure(1.25).getAs(unit) printed with at most six
    // significant digits.
    return QString::number(Measure(si).getAs(unit), 'g', 6);
}

// The numbers are those motion_limits::offered holds.
QString parameterRange(int unitType)
{
    // Unit type 0 gets the first set of limits; every other value gets the second.
    if (unitType == 0) return QStringLiteral("speed ∈ [0,1.3]\nacc∈[0,5]\nwspeed∈[0,260]\nwacc∈[0,360]");
    return QStringLiteral("speed ∈ [0,1.4]\nacc∈[0,5.5]\nwspeed∈[0,260]\nwacc∈[0,360]");
}

// Selects the entry equal to `text`, case-sensitive, or none when the combo
// holds no such entry, without calling any slot.
void selectSilently(QComboBox* combo, const std::string& text)
{
    const QSignalBlocker blocker(combo);
    // findText returns -1 when nothing matches, which clears the selection.
    combo->setCurrentIndex(combo->findText(QString::fromStdString(text), Qt::MatchExactly | Qt::MatchCaseSensitive));
}

// Replaces all entries with `entries` and selects `current` among them, or nothing if it is
// absent, without editing the node.
void refill(QComboBox* combo, const QStringList& entries, const std::string& current)
{
    {
        // Blocked so that clearing and refilling, which change the current index, do not write to
        // the node.
        const QSignalBlocker blocker(combo);
        combo->clear();
        combo->addItems(entries);
    }
    selectSilently(combo, current);
}

// The station list: each entry shows its name cut for showing and keeps the
// whole name, which the node stores and the go-to-target sends.
QString wholeName(const QComboBox* combo, int index)
{
    // Entries added without data, such as those from the form file, fall back to their shown text;
    // an index of -1 gives an empty name.
    const QVariant whole = combo->itemData(index);
    return whole.isValid() ? whole.toString() : combo->itemText(index);
}

// Selects the first entry whose whole name equals `name`; with no match the selection is cleared.
void selectStationSilently(QComboBox* combo, const std::string& name)
{
    const QString wanted = QString::fromStdString(name);
    int found = -1;
    for (int i = 0; i < combo->count() && found < 0; ++i)
        if (wholeName(combo, i) == wanted) found = i;
    // Blocked so that showing the node's point does not send it straight back through the
    // index-changed slot.
    const QSignalBlocker blocker(combo);
    combo->setCurrentIndex(found);
}

// The orders of these lists are the orders shown in the combos; resetForm selects entry 0 of each.
const QStringList kDirections = {QStringLiteral("default"), QStringLiteral("forward"), QStringLiteral("backward")};
const QStringList kSwitch = {QStringLiteral("true"), QStringLiteral("false")};

} // namespace

// Only stores its arguments; the widgets are made later in buildUi.
KivoagvProgramNodeView::KivoagvProgramNodeView(ViewApiProviderPtr api, JsonrpcServerPtr bridge, QWidget* parent)
    : QWidget(parent)
    , bridge_(std::move(bridge))
    , ui_(std::make_unique<Ui_KivoagvProgramNodeView>())
    , api_(std::move(api))
{}

KivoagvProgramNodeView::~KivoagvProgramNodeView()
{
    // The look-up's thread ends on its own; it only must not post to us any more.
    if (lookup_) lookup_->cancel();
}

// Must be called once before any other member touches ui_, since the form's widgets exist only
// after setupUi.
void KivoagvProgramNodeView::buildUi(WidgetHandle parent, ContributionProviderPtr<ProgramNodeContribution> provider)
{
    // A missing provider stops here, as every slot finds its node through it.
    KIVO_REQUIRE(provider, "contribution", "src/program/kivoagv_program_node_view.cpp");
    provider_ = std::move(provider);
    // The form is put into the host's container first, then its widgets are built inside it.
    containerWidget(parent)->layout()->addWidget(this);

    ui_->setupUi(this);

    // Everything starts disabled and unchecked until updateUi shows a node.
    set_Moveto_abletype(true);
    set_Advanced_Setting_abletype(true);
    set_SafeDetect_abletype(true);
    ui_->rdo_move_to->setChecked(false);
    ui_->rdo_safe_detect->setChecked(false);

    // Makes Move To and Safe Detect exclusive, so checking one unchecks the other.
    commands_ = std::make_unique<QButtonGroup>();
    commands_->setExclusive(true);
    commands_->addButton(ui_->rdo_move_to);
    commands_->addButton(ui_->rdo_safe_detect);

    // Stays disabled until updateUi shows a Move To node, even though set_Moveto_abletype(true)
    // already disabled it.
    ui_->pbn_advanced_setting->setEnabled(false);
    ui_->wd_advanceed_setting->hide();

    ui_->wd_move_to->setStyleSheet(kGroupStyle);
    ui_->wd_safe_detect->setStyleSheet(kGroupStyle);

    {
        // The slots are bound already: filling the combos must not edit a node.
        const QSignalBlocker direction(ui_->cmb_direction);
        const QSignalBlocker safeDetect(ui_->cmb_safe_detect);
        ui_->cmb_direction->addItems(kDirections);
        ui_->cmb_safe_detect->addItems(kSwitch);
    }

    // All six number edits pass through eventFilter.
    for (QLineEdit* edit :
         {ui_->le_stop_distance, ui_->le_slow_distance, ui_->le_acc, ui_->le_wacc, ui_->le_speed, ui_->le_wspeed})
        edit->installEventFilter(this);
}

KivoagvProgramNodeContribution* KivoagvProgramNodeView::contribution() const
{
    // Before buildUi no provider is set, so every slot does nothing.
    if (!provider_) return nullptr;
    // Null also when the shown node is of another plug-in's type.
    return dynamic_cast<KivoagvProgramNodeContribution*>(provider_->currentContribution());
}

void KivoagvProgramNodeView::set_Moveto_abletype(bool disabled)
{
    ui_->cmb_advanced_point->setDisabled(disabled);
    ui_->cmb_direction->setDisabled(disabled);
    ui_->pbn_advanced_setting->setDisabled(disabled);
}

void KivoagvProgramNodeView::set_Advanced_Setting_abletype(bool disabled)
{
    // Hiding and disabling go together, so a hidden edit cannot keep focus or be edited.
    ui_->wd_advanceed_setting->setHidden(disabled);
    for (QLineEdit* edit : {ui_->le_speed, ui_->le_acc, ui_->le_wspeed, ui_->le_wacc}) edit->setDisabled(disabled);
}

void KivoagvProgramNodeView::set_SafeDetect_abletype(bool disabled)
{
    ui_->cmb_safe_detect->setDisabled(disabled);
    ui_->le_stop_distance->setDisabled(disabled);
    ui_->le_slow_distance->setDisabled(disabled);
}

void KivoagvProgramNodeView::updateUnit()
{
    // The unit is read from the host on each call, so a change of units shows on the next call.
    const int unitType = api_->getSystemApi()->getUnitType();
    const auto unit = static_cast<UnitType>(unitType);
    ui_->lbl_speed_unit->setText(AgvSpeed::suffix(unit));
    ui_->lbl_wspeed_unit->setText(AngularSpeed::suffix(unit));
    ui_->lbl_acc_unit->setText(AgvAcceleration::suffix(unit));
    ui_->lbl_wacc_unit->setText(AngularAcceleration::suffix(unit));
    ui_->lbl_stop_distance_unit->setText(Distance::suffix(unit));
    ui_->lbl_slow_distance_unit->setText(Distance::suffix(unit));
    // The range text uses the raw unit number, not the cast enum.
    ui_->lbl_parameter_range->setText(parameterRange(unitType));
}

void KivoagvProgramNodeView::resetForm()
{
    // An exclusive group keeps its checked button checked.
    commands_->setExclusive(false);
    // Left unblocked: setChecked emits no clicked, so the command slots are not called.
    ui_->rdo_move_to->setChecked(false);
    ui_->rdo_safe_detect->setChecked(false);
    commands_->setExclusive(true);
    // These index changes are not blocked, but resetForm runs only with no node shown, so the
    // slots find no node and edit nothing.
    ui_->cmb_direction->setCurrentIndex(0);
    ui_->cmb_advanced_point->setCurrentIndex(0);
    ui_->cmb_safe_detect->setCurrentIndex(0);
    ui_->pbn_advanced_setting->setText(QStringLiteral("+"));
    for (QLineEdit* edit :
         {ui_->le_speed, ui_->le_acc, ui_->le_wspeed, ui_->le_wacc, ui_->le_stop_distance, ui_->le_slow_distance})
        edit->clear();
    // Leaves every command's controls disabled, as after buildUi.
    set_Moveto_abletype(true);
    set_Advanced_Setting_abletype(true);
    set_SafeDetect_abletype(true);
}

void KivoagvProgramNodeView::updateUi()
{
    // Read before the node check so that both paths see the same unit.
    const auto unit = static_cast<UnitType>(api_->getSystemApi()->getUnitType());
    KivoagvProgramNodeContribution* const node = contribution();
    if (!node) {
        resetForm();
        return;
    }

    // Exclusive is turned off so that a node with neither command shows both buttons unchecked.
    commands_->setExclusive(false);
    ui_->rdo_move_to->setChecked(node->get_move_to_command());
    ui_->rdo_safe_detect->setChecked(node->get_safe_detect_command());
    commands_->setExclusive(true);

    // Started before the direction and switch are filled, so the look-up runs while the rest is
    // set up.
    lookUpAdvancedPoints(node);
    // Every control is first disabled; the branch at the end enables only those of the node's
    // command.
    ui_->cmb_advanced_point->setEnabled(false);

    // The node's stored direction is selected, or nothing if it is not one of the three entries.
    refill(ui_->cmb_direction, kDirections, node->get_direction());
    ui_->cmb_direction->setEnabled(false);

    ui_->pbn_advanced_setting->setEnabled(false);
    ui_->pbn_advanced_setting->setText(QStringLiteral("+"));
    ui_->wd_advanceed_setting->hide();

    // Each edit shows the stored SI number converted to the host's unit; an unset value stays
    // blank.
    ui_->le_speed->setText(displayText<AgvSpeed>(node->get_speed(), unit));
    ui_->le_acc->setText(displayText<AgvAcceleration>(node->get_acc(), unit));
    ui_->le_wspeed->setText(displayText<AngularSpeed>(node->get_wspeed(), unit));
    ui_->le_wacc->setText(displayText<AngularAcceleration>(node->get_wacc(), unit));

    refill(ui_->cmb_safe_detect, kSwitch, node->get_safe_detect_on_or_off());
    ui_->cmb_safe_detect->setEnabled(false);

    ui_->le_stop_distance->setText(displayText<Distance>(node->get_safe_detect_stop_dist(), unit));
    ui_->le_slow_distance->setText(displayText<Distance>(node->get_safe_detect_slow_dist(), unit));
    ui_->le_stop_distance->setEnabled(false);
    ui_->le_slow_distance->setEnabled(false);

    // Move To is tested first, so a node that reports both commands is shown as Move To. With
    // neither, every control stays disabled.
    if (node->get_move_to_command()) {
        set_Moveto_abletype(false);
        ui_->pbn_advanced_setting->setEnabled(true);
        const bool advanced = node->get_advanced_setting_command();
        ui_->pbn_advanced_setting->setText(advanced ? QStringLiteral("-") : QStringLiteral("+"));
        // An advanced flag of true shows the settings and a "-" button; false hides them under
        // "+".
        set_Advanced_Setting_abletype(!advanced);
        set_SafeDetect_abletype(true);
    } else if (node->get_safe_detect_command()) {
        set_Moveto_abletype(true);
        set_Advanced_Setting_abletype(true);
        set_SafeDetect_abletype(false);
        ui_->pbn_advanced_setting->setText(QStringLiteral("+"));
    }
}

// Asks the vehicle for its current map's advanced points off the GUI thread;
// until the answer is in, the list keeps its entries with the node's point
// selected among them.
void KivoagvProgramNodeView::lookUpAdvancedPoints(const KivoagvProgramNodeContribution* node)
{
    // Cancelling the previous look-up and clearing lookupNode_ make any answer it still posts be
    // ignored.
    if (lookup_) lookup_->cancel();
    lookup_.reset();
    lookupNode_ = nullptr;

    // Shows the node's point among the entries already in the list, so the list is usable while
    // disconnected.
    selectStationSilently(ui_->cmb_advanced_point, node->get_advanced_point());
    // Without a connection no look-up is started, and lookup_ stays null.
    if (!bridge_->getKivoagvStatus()->hasConnected()) {
        qDebug() << "SocketClient client has not logined";
        return;
    }
    lookupNode_ = node;
    // The slot name passed here must match the advancedPointsArrived slot declared in the header.
    lookup_ = AdvancedPointsLookup::start(bridge_, this, "advancedPointsArrived");
}

void KivoagvProgramNodeView::advancedPointsArrived()
{
    // A look-up that was replaced may still have posted before it was cancelled.
    if (!lookup_ || !lookup_->finished()) return;
    // Taking the look-up out of lookup_ makes a second post of the same answer return at the check
    // above.
    const std::shared_ptr<AdvancedPointsLookup> lookup = std::move(lookup_);
    const KivoagvProgramNodeContribution* const node = contribution();
    // The shown node may have changed since the look-up began; its answer then belongs to no one
    // and is dropped.
    if (!node || node != lookupNode_) return;
    const auto names = lookup->names();
    // With no names, the current entries stay as they are.
    if (!names) return;

    QComboBox* const stations = ui_->cmb_advanced_point;
    {
        // Blocked so that replacing the entries does not overwrite the node's stored point.
        const QSignalBlocker blocker(stations);
        stations->clear();
        for (const std::string& name : *names)
            stations->addItem(display_text::shownText(name), QString::fromStdString(name));
    }
    // The node's point is selected again among the new entries; if the map no longer holds it,
    // nothing is selected.
    selectStationSilently(stations, node->get_advanced_point());
}

// The six number edits: mouse presses pass on untouched.
bool KivoagvProgramNodeView::eventFilter(QObject* watched, QEvent* event)
{
    // Every event, on any watched object, goes on to QWidget's default handling.
    return QWidget::eventFilter(watched, event);
}

// Enables only the Move To controls, with the advanced settings hidden until the button asks for
// them.
void KivoagvProgramNodeView::on_rdo_move_to_clicked()
{
    set_Moveto_abletype(false);
    set_Advanced_Setting_abletype(true);
    set_SafeDetect_abletype(true);
    if (auto* node = contribution()) node->setMovetoCommand();
}

void KivoagvProgramNodeView::on_rdo_safe_detect_clicked()
{
    set_Moveto_abletype(true);
    set_Advanced_Setting_abletype(true);
    set_SafeDetect_abletype(false);
    ui_->pbn_advanced_setting->setText(QStringLiteral("+"));
    if (auto* node = contribution()) node->setSafeDetectCommand();
}

// Stores the whole name of the picked entry, not its shortened shown text.
void KivoagvProgramNodeView::on_cmb_advanced_point_currentIndexChanged(const QString&)
{
    QComboBox* const stations = ui_->cmb_advanced_point;
    if (auto* node = contribution())
        node->setAdvancedPoint(wholeName(stations, stations->currentIndex()).toStdString());
}

void KivoagvProgramNodeView::on_cmb_direction_currentTextChanged(const QString& text)
{
    if (auto* node = contribution()) node->setDirection(text.toStdString());
}

// The button toggles on whether the settings panel is hidden now, and keeps the node's flag in
// step.
void KivoagvProgramNodeView::on_pbn_advanced_setting_clicked()
{
    auto* node = contribution();
    if (!node) return;
    if (ui_->wd_advanceed_setting->isHidden()) {
        ui_->pbn_advanced_setting->setText(QStringLiteral("-"));
        node->setAdvancedSettingCommand(true);
        set_Advanced_Setting_abletype(false);
    } else {
        ui_->pbn_advanced_setting->setText(QStringLiteral("+"));
        node->setAdvancedSettingCommand(false);
        set_Advanced_Setting_abletype(true);
    }
}

// Stores "true" or "false" as the entry text.
void KivoagvProgramNodeView::on_cmb_safe_detect_currentTextChanged(const QString& text)
{
    if (auto* node = contribution()) node->setSateDetect_OnOrOff(text.toStdString());
}

// Each edit passes its text to the node as typed, with no unit conversion done here, and only once
// editing finishes.
void KivoagvProgramNodeView::on_le_speed_editingFinished()
{
    if (auto* node = contribution()) node->setSpeed(ui_->le_speed->text().toStdString());
}

void KivoagvProgramNodeView::on_le_acc_editingFinished()
{
    if (auto* node = contribution()) node->setAcc(ui_->le_acc->text().toStdString());
}

void KivoagvProgramNodeView::on_le_wspeed_editingFinished()
{
    if (auto* node = contribution()) node->setWspeed(ui_->le_wspeed->text().toStdString());
}

void KivoagvProgramNodeView::on_le_wacc_editingFinished()
{
    if (auto* node = contribution()) node->setWacc(ui_->le_wacc->text().toStdString());
}

void KivoagvProgramNodeView::on_le_stop_distance_editingFinished()
{
    if (auto* node = contribution()) node->setSafeDetectStopDist(ui_->le_stop_distance->text().toStdString());
}

void KivoagvProgramNodeView::on_le_slow_distance_editingFinished()
{
    if (auto* node = contribution()) node->setSafeDetectSlowDist(ui_->le_slow_distance->text().toStdString());
}
