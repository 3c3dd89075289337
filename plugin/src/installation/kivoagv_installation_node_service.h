#pragma once

#include <jsonrpc_bridge/jsonrpc_server.h>
#include <zuno/velmo/installation_node.h>

#include <memory>
#include <string>

// The host's factory for the plug-in's installation node and its view. The
// node shares the service's bridge.
class KivoagvInstallationNodeService : public zuno::velmo::InstallationNodeService {
public:
    explicit KivoagvInstallationNodeService(JsonrpcServerPtr bridge);

    std::string getTitle() override;
    std::string getIcon() override;
    void configureContribution(
        std::shared_ptr<zuno::velmo::InstallationContributionConfiguration> configuration) override;
    // Neither the pointer handed out nor a Qt parent deletes the view.
    zuno::velmo::InstallationNodeViewPtr createView(zuno::velmo::ViewApiProviderPtr api) override;
    zuno::velmo::InstallationNodeContributionPtr createInstallationNode(
        zuno::velmo::InstallationApiProviderPtr api, zuno::velmo::InstallationNodeViewPtr view,
        zuno::velmo::DataModelPtr model, zuno::velmo::InstallationCreationContextPtr context) override;

private:
    JsonrpcServerPtr bridge_;
};
