#pragma once

#include "attribute.h"

#include <jsonrpc_bridge/jsonrpc_server.h>
#include <zuno/velmo/program_node.h>

#include <QPointer>

#include <memory>
#include <string>

class KivoagvProgramNodeView;
using KivoagvProgramNodeViewPtr = std::shared_ptr<KivoagvProgramNodeView>;

// One program node: a Move To or a Safe Detect command with its settings,
// kept in the host's data model, edited as undoable steps, and written out as
// the script lines that drive the vehicle through the bridge.
class KivoagvProgramNodeContribution : public zuno::velmo::ProgramNodeContribution {
public:
    KivoagvProgramNodeContribution(zuno::velmo::ProgramApiProviderPtr api, KivoagvProgramNodeViewPtr view,
                                   zuno::velmo::DataModelPtr model, zuno::velmo::ProgramCreationContextPtr context,
                                   JsonrpcServerPtr bridge);

    void openView() override;
    void closeView() override;
    std::string getTitle() override;
    // The stored flag, and only for a node that writes script lines: a Move
    // To with its point and limits its form offers, or a Safe Detect.
    bool isDefined() override;
    void generateScript(zuno::velmo::ScriptWriterPtr writer) override;

    KIVO_NODE_KEY(bool, move_to_command)
    KIVO_NODE_KEY(std::string, advanced_point)
    KIVO_NODE_KEY(std::string, direction)
    KIVO_NODE_KEY(bool, advanced_setting_command)
    KIVO_NODE_KEY(std::string, speed)
    KIVO_NODE_KEY(std::string, acc)
    KIVO_NODE_KEY(std::string, wspeed)
    KIVO_NODE_KEY(std::string, wacc)
    KIVO_NODE_KEY(bool, safe_detect_command)
    KIVO_NODE_KEY(std::string, safe_detect_on_or_off)
    KIVO_NODE_KEY(std::string, safe_detect_slow_dist)
    KIVO_NODE_KEY(std::string, safe_detect_stop_dist)
    KIVO_NODE_KEY(bool, program_node_is_defined)
    zuno::velmo::ExpressionPtr get_expression() const { return expression_; }

    // Undoable edits from the view, each one step under its own name. The six
    // number setters take the operator's entry in the host's unit system.
    void setMovetoCommand();
    void setAdvancedPoint(const std::string& name);
    void setDirection(const std::string& text);
    void setAdvancedSettingCommand(bool open);
    void setSpeed(const std::string& text);
    void setAcc(const std::string& text);
    void setWspeed(const std::string& text);
    void setWacc(const std::string& text);
    void setSafeDetectCommand();
    void setSateDetect_OnOrOff(const std::string& text);
    void setSafeDetectStopDist(const std::string& text);
    void setSafeDetectSlowDist(const std::string& text);

private:
    template <class Measure>
    std::string siText(const std::string& entry) const;
    // Records one step that writes `key` and marks the node defined.
    void recordDefining(const char* name, zuno::velmo::Attribute<std::string>& key, std::string value);
    void recordCommand(const char* name, zuno::velmo::Attribute<bool>& chosen, zuno::velmo::Attribute<bool>& other);

    zuno::velmo::ProgramApiProviderPtr api_;
    KivoagvProgramNodeViewPtr view_;
    // The view's container deletes it whatever nodes still hold it; its
    // shared pointer deletes nothing, so only this tells whether it is alive.
    QPointer<KivoagvProgramNodeView> liveView_;
    zuno::velmo::DataModelPtr model_;
    zuno::velmo::ProgramCreationContextPtr context_;
    JsonrpcServerPtr bridge_;
    zuno::velmo::ProgramApiPtr programApi_;
    zuno::velmo::UndoRedoManagerPtr undo_;

    zuno::velmo::Attribute<bool> move_to_command_;
    zuno::velmo::Attribute<std::string> advanced_point_;
    zuno::velmo::Attribute<std::string> direction_;
    zuno::velmo::Attribute<bool> advanced_setting_command_;
    zuno::velmo::Attribute<std::string> speed_;
    zuno::velmo::Attribute<std::string> acc_;
    zuno::velmo::Attribute<std::string> wspeed_;
    zuno::velmo::Attribute<std::string> wacc_;
    zuno::velmo::Attribute<bool> safe_detect_command_;
    zuno::velmo::Attribute<std::string> safe_detect_on_or_off_;
    zuno::velmo::Attribute<std::string> safe_detect_slow_dist_;
    zuno::velmo::Attribute<std::string> safe_detect_stop_dist_;
    zuno::velmo::Attribute<bool> program_node_is_defined_;
    zuno::velmo::Attribute<zuno::velmo::ExpressionPtr> expression_;
};
