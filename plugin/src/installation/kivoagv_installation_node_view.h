#pragma once

#include <zuno/velmo/installation_node.h>

#include <QObject>
#include <QString>

// Hosts the operator panel in the installation page and keeps it in step with
// the installation node. For now it keeps its handles and the host's language;
// the panel, its signal connections and the reconnect thread come with the panel.
class KivoagvInstallationNodeView : public QObject, public zuno::velmo::InstallationNodeView {
    Q_OBJECT
public:
    explicit KivoagvInstallationNodeView(zuno::velmo::ViewApiProviderPtr api, QObject* parent = nullptr);

    void buildUi(zuno::velmo::WidgetHandle parent, zuno::velmo::InstallationNodeContributionPtr contribution) override;
    // Pushes the node's stored settings into the panel; the node calls it on openView.
    void updateUi();

private:
    zuno::velmo::ViewApiProviderPtr api_;
    QString language_;
};
