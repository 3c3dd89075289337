/*
 * Registers the Kivoagv program node with the host under a fixed id, title and icon, and builds
 * the node's form and the nodes edited on it. The one JSON-RPC bridge given at construction is
 * passed to the form and to every node it creates.
 */
#include "program/kivoagv_program_node_service.h"

#include "program/kivoagv_program_node_contribution.h"
#include "program/kivoagv_program_node_view.h"

using namespace zuno::velmo;

KivoagvProgramNodeService::KivoagvProgramNodeService(JsonrpcServerPtr bridge)
    : bridge_(std::move(bridge))
{}

std::string KivoagvProgramNodeService::getId() { return "Kivoagv"; }

std::string KivoagvProgramNodeService::getTitle() { return "Kivoagv"; }

std::string KivoagvProgramNodeService::getIcon() { return "img:node-comment.png"; }

// No configuration is set, so the host keeps its defaults for this contribution.
void KivoagvProgramNodeService::configureContribution(std::shared_ptr<ProgramContributionConfiguration>) {}

ProgramNodeViewPtr KivoagvProgramNodeService::createView(ViewApiProviderPtr api)
{
    // The form has no parent, and the deleter does nothing, so dropping this pointer never
    // destroys the widget.
    return ProgramNodeViewPtr(new KivoagvProgramNodeView(std::move(api), bridge_, nullptr), [](ProgramNodeView*) {});
}

ProgramNodeContributionPtr KivoagvProgramNodeService::createNode(ProgramApiProviderPtr api, ProgramNodeViewPtr view,
                                                                 DataModelPtr model, ProgramCreationContextPtr context)
{
    // The cast yields null when the host passes a view of another type; the node then holds no
    // form.
    return std::make_shared<KivoagvProgramNodeContribution>(std::move(api),
                                                            std::dynamic_pointer_cast<KivoagvProgramNodeView>(view),
                                                            std::move(model), std::move(context), bridge_);
}
