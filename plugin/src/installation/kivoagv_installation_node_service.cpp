/*
 * Creates the installation node and its view for the host, and gives every node the single bridge
 * this service was built with. createView hands out a shared pointer whose deleter does nothing,
 * so the view stays alive after the host drops it.
 */
#include "installation/kivoagv_installation_node_service.h"

#include "installation/kivoagv_installation_node.h"
#include "installation/kivoagv_installation_node_view.h"

using namespace zuno::velmo;

KivoagvInstallationNodeService::KivoagvInstallationNodeService(JsonrpcServerPtr bridge)
    : bridge_(std::move(bridge))
{}

std::string KivoagvInstallationNodeService::getTitle() { return "Kivoagv"; }

std::string KivoagvInstallationNodeService::getIcon() { return "icon:node-planes.png"; }

void KivoagvInstallationNodeService::configureContribution(std::shared_ptr<InstallationContributionConfiguration>) {}

InstallationNodeViewPtr KivoagvInstallationNodeService::createView(ViewApiProviderPtr api)
{
    return InstallationNodeViewPtr(new KivoagvInstallationNodeView(std::move(api), nullptr),
                                   [](InstallationNodeView*) {});
}

InstallationNodeContributionPtr KivoagvInstallationNodeService::createInstallationNode(
    InstallationApiProviderPtr api, InstallationNodeViewPtr view, DataModelPtr model,
    InstallationCreationContextPtr context)
{
    // dynamic_pointer_cast gives null when the view is not a KivoagvInstallationNodeView. The node
    // accepts a null view, and openView then skips the update.
    return std::make_shared<KivoagvInstallationNode>(std::move(api),
                                                     std::dynamic_pointer_cast<KivoagvInstallationNodeView>(view),
                                                     std::move(model), bridge_, std::move(context));
}
