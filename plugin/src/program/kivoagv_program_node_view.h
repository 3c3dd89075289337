#pragma once

#include <jsonrpc_bridge/jsonrpc_server.h>
#include <zuno/velmo/program_node.h>

#include <QWidget>

#include <memory>

class AdvancedPointsLookup;
class KivoagvProgramNodeContribution;
class QButtonGroup;
class QString;
class Ui_KivoagvProgramNodeView;

// The form on which the program node the host shows is edited: the Move To
// or Safe Detect command and their settings, shown in the host's units. It
// keeps no node of its own; every action asks the host which node is shown.
class KivoagvProgramNodeView : public QWidget, public zuno::velmo::ProgramNodeView {
    Q_OBJECT

public:
    KivoagvProgramNodeView(zuno::velmo::ViewApiProviderPtr api, JsonrpcServerPtr bridge, QWidget* parent = nullptr);
    ~KivoagvProgramNodeView() override;

    void buildUi(zuno::velmo::WidgetHandle parent,
                 zuno::velmo::ContributionProviderPtr<zuno::velmo::ProgramNodeContribution> provider) override;

    // The node shown at this moment, or null.
    KivoagvProgramNodeContribution* contribution() const;

    // The unit labels, then the shown node's values; the node calls both on openView.
    void updateUnit();
    void updateUi();

    // true disables (and hides) a command's controls, false enables them.
    void set_Moveto_abletype(bool disabled);
    void set_Advanced_Setting_abletype(bool disabled);
    void set_SafeDetect_abletype(bool disabled);

    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void on_rdo_move_to_clicked();
    void on_rdo_safe_detect_clicked();
    void on_cmb_advanced_point_currentIndexChanged(const QString& text);
    void on_cmb_direction_currentTextChanged(const QString& text);
    void on_pbn_advanced_setting_clicked();
    void on_cmb_safe_detect_currentTextChanged(const QString& text);
    void on_le_speed_editingFinished();
    void on_le_acc_editingFinished();
    void on_le_wspeed_editingFinished();
    void on_le_wacc_editingFinished();
    void on_le_stop_distance_editingFinished();
    void on_le_slow_distance_editingFinished();

    // The map look-up started by updateUi has its answer.
    void advancedPointsArrived();

private:
    void resetForm();
    void lookUpAdvancedPoints(const KivoagvProgramNodeContribution* node);

    JsonrpcServerPtr bridge_;
    std::unique_ptr<Ui_KivoagvProgramNodeView> ui_;
    zuno::velmo::ViewApiProviderPtr api_;
    std::unique_ptr<QButtonGroup> commands_;
    zuno::velmo::ContributionProviderPtr<zuno::velmo::ProgramNodeContribution> provider_;

    // The latest map look-up and the node it was made for.
    std::shared_ptr<AdvancedPointsLookup> lookup_;
    const KivoagvProgramNodeContribution* lookupNode_ = nullptr;
};
