#pragma once

#include <jsonrpc_bridge/jsonrpc_server.h>
#include <zuno/velmo/program_node.h>

#include <memory>
#include <string>

// The host's factory for the plug-in's program nodes and the view they are
// edited on. Every node and the view share the service's bridge.
class KivoagvProgramNodeService : public zuno::velmo::ProgramNodeService {
public:
    explicit KivoagvProgramNodeService(JsonrpcServerPtr bridge);

    std::string getId() override;
    std::string getTitle() override;
    std::string getIcon() override;
    void configureContribution(std::shared_ptr<zuno::velmo::ProgramContributionConfiguration> configuration) override;
    // The view's container owns it: the pointer handed out deletes nothing.
    zuno::velmo::ProgramNodeViewPtr createView(zuno::velmo::ViewApiProviderPtr api) override;
    zuno::velmo::ProgramNodeContributionPtr createNode(zuno::velmo::ProgramApiProviderPtr api,
                                                       zuno::velmo::ProgramNodeViewPtr view,
                                                       zuno::velmo::DataModelPtr model,
                                                       zuno::velmo::ProgramCreationContextPtr context) override;

private:
    JsonrpcServerPtr bridge_;
};
