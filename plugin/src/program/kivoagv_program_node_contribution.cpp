#include "program/kivoagv_program_node_contribution.h"

#include "logic/motion_limits.h"
#include "logic/script_text.h"
#include "logic/unit_measures.h"
#include "precondition.h"
#include "program/kivoagv_program_node_view.h"

#include <QDebug>
#include <QString>

#include <cmath>

using namespace zuno::velmo;

KivoagvProgramNodeContribution::KivoagvProgramNodeContribution(ProgramApiProviderPtr api,
                                                               KivoagvProgramNodeViewPtr view, DataModelPtr model,
                                                               ProgramCreationContextPtr context,
                                                               JsonrpcServerPtr bridge)
    : api_(std::move(api))
    , view_(std::move(view))
    , liveView_(view_.get())
    , model_(std::move(model))
    , context_(std::move(context))
    , bridge_(std::move(bridge))
    , move_to_command_("move_to_command", false, model_)
    , advanced_point_("advanced_point", "", model_)
    , direction_("direction", "", model_)
    , advanced_setting_command_("advanced_setting_command", false, model_)
    , speed_("speed", "", model_)
    , acc_("acc", "", model_)
    , wspeed_("wspeed", "", model_)
    , wacc_("wacc", "", model_)
    , safe_detect_command_("safe_detect_command", false, model_)
    , safe_detect_on_or_off_("safe_detect_on_or_off", "", model_)
    , safe_detect_slow_dist_("safe_detect_slow_dist", "", model_)
    , safe_detect_stop_dist_("safe_detect_stop_dist", "", model_)
    , program_node_is_defined_("program_node_is_defined", false, model_)
    , expression_("expression", nullptr, model_)
{
    const char* const source = "src/program/kivoagv_program_node_contribution.cpp";
    KIVO_REQUIRE(api_, "api_provider", source);
    KIVO_REQUIRE(view_, "view", source);
    KIVO_REQUIRE(model_, "model", source);

    programApi_ = api_->getProgramApi();
    undo_ = programApi_->getUndoRedoManager();

    if (context_->getNodeCreationType() == 0) {
        reset_move_to_command();
        reset_advanced_point();
        reset_direction();
        reset_advanced_setting_command();
        reset_speed();
        reset_acc();
        reset_wspeed();
        reset_wacc();
        reset_safe_detect_command();
        reset_safe_detect_on_or_off();
        reset_safe_detect_stop_dist();
        reset_safe_detect_slow_dist();
        reset_program_node_is_defined();
    } else {
        qDebug() << "加载 Agv program 保存本地的程序";
    }
}

void KivoagvProgramNodeContribution::openView()
{
    if (liveView_) {
        liveView_->updateUnit();
        liveView_->updateUi();
    }
    qDebug() << "KivoagvProgramNodeContribution::openView()";
}

void KivoagvProgramNodeContribution::closeView() {}

std::string KivoagvProgramNodeContribution::getTitle()
{
    if (get_move_to_command()) return "Kivoagv  Move To: " + get_advanced_point() + " " + get_direction();
    if (get_safe_detect_command()) return "Kivoagv Safe Detect " + get_safe_detect_on_or_off();
    return "Kivoagv";
}

// A node that writes nothing must not count as defined, or the robot program
// would run on as if the vehicle had been driven; nor may a Move To whose
// stored limit its form could not have offered (a file edited by hand, an
// older default).
bool KivoagvProgramNodeContribution::isDefined()
{
    if (!get_program_node_is_defined()) return false;
    if (get_move_to_command()) {
        if (get_advanced_point().empty()) return false;
        const auto unit = static_cast<UnitType>(api_->getSystemApi()->getUnitType());
        return motion_limits::allOffered({get_speed(), get_acc(), get_wspeed(), get_wacc()}, unit);
    }
    return get_safe_detect_command();
}

namespace {

// Follows one navigation for the wait loop below. Its robot_status_task_req
// asks the vehicle once and answers the state only once it is this
// navigation's outcome: an ended state counts once the navigation was seen
// under way, or once it has stood for 1 s (10 passes of 0.1 s), so the state
// left by the navigation before is never taken for this one's. A failed call
// or a state without a name is a gap; `lost` tells a gap of 30 s (300
// passes) in a row. The script's only clock is its own 0.1 s sleeps.
const char* const kFollowNavigation[] = {
    "function agv_follow_navigation(vehicle)",
    "  local under_way = {WAITING = true, RUNNING = true, SUSPENDED = true}",
    "  local ended = {NONE = true, COMPLETED = true, FAILED = true, CANCELED = true}",
    "  local followed = {seen = false, passes = 0, lost = false}",
    "  function followed.robot_status_task_req()",
    "    followed.passes = followed.passes + 1",
    "    local asked, state = pcall(vehicle.robot_status_task_req)",
    "    if not asked or not (under_way[state] or ended[state]) then",
    "      followed.gap = followed.gap or followed.passes",
    "      followed.problem = tostring(state)",
    "      followed.lost = followed.passes - followed.gap >= 300",
    "      return nil",
    "    end",
    "    followed.gap = nil",
    "    if state ~= followed.state then",
    "      followed.state = state",
    "      followed.since = followed.passes",
    "    end",
    "    if under_way[state] then followed.seen = true end",
    "    if ended[state] and (followed.seen or followed.passes - followed.since >= 10) then",
    "      followed.outcome = state",
    "    end",
    "    return followed.outcome",
    "  end",
    "  return followed",
    "end",
};

} // namespace

void KivoagvProgramNodeContribution::generateScript(ScriptWriterPtr writer)
{
    using script_text::limitArgument;
    using script_text::quoted;

    const std::string point = get_advanced_point();
    if (get_move_to_command() && !point.empty()) {
        const auto condition = [this](const std::string& text) {
            ExpressionPtr expression = api_->getProgramApi()->getValueFactory()->createExpression();
            expression->append(text);
            return expression;
        };
        writer->appendLine("function waitForMotionComplete()");
        writer->appendLine("  sleep(0)");
        writer->appendLine("end");
        writer->appendLine("waitForMotionComplete()");

        std::string direction = get_direction();
        if (direction == "default") direction.clear();
        // The result goes to a global: a local per Move To would reach the
        // script language's limit of 200 locals in a long program.
        // The bridge takes the angular speed before the acceleration.
        writer->appendLine("agv_gotarget_result = agv.robot_task_gotarget_req(" + quoted(point) + "," +
                           limitArgument(get_speed()) + "," + limitArgument(get_wspeed()) + "," +
                           limitArgument(get_acc()) + "," + limitArgument(get_wacc()) + "," + quoted(direction) + ")");
        // A refused navigation never starts: waiting for its state would wait
        // on an earlier navigation's, or for ever.
        writer->ifCondition(condition("agv_gotarget_result~=0"));
        writer->appendLine("error(" + quoted("Navigation to " + point + " was refused with result ") +
                           " .. tostring(agv_gotarget_result) .. \".\", 0)");
        writer->end();

        for (const char* line : kFollowNavigation) writer->appendLine(line);
        writer->appendLine("agv_navigation = agv_follow_navigation(agv)");
        writer->whileTrue();
        // Inside the loop the stored condition asks through the follower:
        // one read a pass, and COMPLETED only when it is this navigation's.
        writer->appendLine("local agv = agv_navigation");
        ExpressionPtr completed = api_->getProgramApi()->getValueFactory()->createExpression();
        expression_ = completed;
        completed->append("agv.robot_status_task_req()==\"COMPLETED\"");
        writer->ifCondition(completed);
        writer->appendLine("print(\"Navigation has completed.\")");
        writer->appendLine("break");
        writer->elseCondition();
        // A navigation that failed, was cancelled or that the vehicle forgot
        // (NONE) never completes, nor does one the vehicle cannot be asked
        // about: stop the program instead of waiting for ever.
        writer->ifCondition(condition("agv_navigation.outcome"));
        writer->appendLine("error(" + quoted("Navigation to " + point + " ended with ") +
                           " .. agv_navigation.outcome .. \".\", 0)");
        writer->end();
        writer->ifCondition(condition("agv_navigation.lost"));
        writer->appendLine(
            "error(" +
            quoted("Navigation to " + point + ": the vehicle could not be asked for its task state for 30 s (") +
            " .. agv_navigation.problem .. \").\", 0)");
        writer->end();
        writer->sleep(0.1);
        writer->appendLine("print(\"Navigation is running...\")");
        writer->end();
        writer->end();
    } else if (!get_move_to_command() && get_safe_detect_command()) {
        writer->appendLine("agv.configSafeDetect(" + quoted(get_safe_detect_on_or_off()) + "," +
                           quoted(get_safe_detect_stop_dist()) + "," + quoted(get_safe_detect_slow_dist()) + ")");
    }
}

// The operator's entry as the text of its SI value. A blank entry stays blank,
// "not set": storing 0 would make a speed limit that never lets the vehicle arrive.
template <class Measure>
std::string KivoagvProgramNodeContribution::siText(const std::string& entry) const
{
    const QString text = QString::fromStdString(entry).trimmed();
    if (text.isEmpty()) return {};
    bool ok = false;
    double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value)) value = 0;
    const auto unit = static_cast<UnitType>(api_->getSystemApi()->getUnitType());
    return QString::number(static_cast<double>(Measure(value, unit)), 'g', 6).toStdString();
}

void KivoagvProgramNodeContribution::recordDefining(const char* name, Attribute<std::string>& key, std::string value)
{
    undo_->recordChanges(name, [this, target = &key, value = std::move(value)] {
        *target = value;
        program_node_is_defined_ = true;
    });
}

void KivoagvProgramNodeContribution::recordCommand(const char* name, Attribute<bool>& chosen, Attribute<bool>& other)
{
    undo_->recordChanges(name, [this, chosen = &chosen, other = &other] {
        *chosen = true;
        *other = false;
        program_node_is_defined_ = false;
    });
}

void KivoagvProgramNodeContribution::setMovetoCommand()
{
    recordCommand("setMovetoCommand", move_to_command_, safe_detect_command_);
}

void KivoagvProgramNodeContribution::setSafeDetectCommand()
{
    recordCommand("setSafeDetectCommand", safe_detect_command_, move_to_command_);
}

void KivoagvProgramNodeContribution::setAdvancedPoint(const std::string& name)
{
    recordDefining("setAdvancedPoint", advanced_point_, name);
}

void KivoagvProgramNodeContribution::setDirection(const std::string& text)
{
    undo_->recordChanges("setDirection", [this, text] { direction_ = text; });
}

void KivoagvProgramNodeContribution::setAdvancedSettingCommand(bool open)
{
    undo_->recordChanges("setAdvancedSettingCommand", [this, open] {
        advanced_setting_command_ = open;
        program_node_is_defined_ = !open;
    });
}

void KivoagvProgramNodeContribution::setSpeed(const std::string& text)
{
    recordDefining("setSpeed", speed_, siText<AgvSpeed>(text));
}

void KivoagvProgramNodeContribution::setAcc(const std::string& text)
{
    recordDefining("setAcc", acc_, siText<AgvAcceleration>(text));
}

void KivoagvProgramNodeContribution::setWspeed(const std::string& text)
{
    recordDefining("setWspeed", wspeed_, siText<AngularSpeed>(text));
}

void KivoagvProgramNodeContribution::setWacc(const std::string& text)
{
    recordDefining("setWacc", wacc_, siText<AngularAcceleration>(text));
}

void KivoagvProgramNodeContribution::setSateDetect_OnOrOff(const std::string& text)
{
    recordDefining("setSateDetect_OnOrOff", safe_detect_on_or_off_, text);
}

void KivoagvProgramNodeContribution::setSafeDetectStopDist(const std::string& text)
{
    recordDefining("setSafeDetectStopDist", safe_detect_stop_dist_, siText<Distance>(text));
}

void KivoagvProgramNodeContribution::setSafeDetectSlowDist(const std::string& text)
{
    recordDefining("setSafeDetectSlowDist", safe_detect_slow_dist_, siText<Distance>(text));
}
