#pragma once

#include <jsonrpc_bridge/jsonrpc_server.h>
#include <zuno/velmo/program_node.h>

#include <QWidget>

// The form on which the program node the host shows is edited. For now it
// keeps its handles; the form, its slots and the two updates come with it.
class KivoagvProgramNodeView : public QWidget, public zuno::velmo::ProgramNodeView {
public:
    KivoagvProgramNodeView(zuno::velmo::ViewApiProviderPtr api, JsonrpcServerPtr bridge, QWidget* parent = nullptr);

    void buildUi(zuno::velmo::WidgetHandle parent,
                 zuno::velmo::ContributionProviderPtr<zuno::velmo::ProgramNodeContribution> provider) override;
    // The unit labels, then the shown node's values; the node calls both on openView.
    void updateUnit();
    void updateUi();

private:
    JsonrpcServerPtr bridge_;
    zuno::velmo::ViewApiProviderPtr api_;
    zuno::velmo::ContributionProviderPtr<zuno::velmo::ProgramNodeContribution> provider_;
};
