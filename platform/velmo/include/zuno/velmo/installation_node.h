/*
 * Interfaces where the host and an installation-node plug-in meet. The service gives the node's
 * title and icon and takes the host's configuration. It makes the view from the view APIs alone
 * and then the contribution, which receives that view, the node's data model and a creation
 * context. The view builds its widgets into the host's container and is handed the contribution.
 * The host opens and closes the view and has the contribution write its script lines.
 */
#pragma once

#include <zuno/velmo/data_model.h>
#include <zuno/velmo/providers.h>
#include <zuno/velmo/script_writer.h>

#include <memory>
#include <string>

namespace zuno::velmo {

class InstallationNodeContribution {
public:
    virtual ~InstallationNodeContribution() = default;
    virtual void openView() = 0;
    virtual void closeView() = 0;
    virtual void generateScript(ScriptWriterPtr writer) = 0;
};
using InstallationNodeContributionPtr = std::shared_ptr<InstallationNodeContribution>;

class InstallationNodeView {
public:
    virtual ~InstallationNodeView() = default;
    virtual void buildUi(WidgetHandle parent, InstallationNodeContributionPtr contribution) = 0;
};
using InstallationNodeViewPtr = std::shared_ptr<InstallationNodeView>;

class InstallationNodeService {
public:
    virtual ~InstallationNodeService() = default;
    virtual std::string getTitle() = 0;
    virtual std::string getIcon() = 0;
    virtual void configureContribution(std::shared_ptr<InstallationContributionConfiguration> configuration) = 0;
    virtual InstallationNodeViewPtr createView(ViewApiProviderPtr api) = 0;
    virtual InstallationNodeContributionPtr createInstallationNode(InstallationApiProviderPtr api,
                                                                   InstallationNodeViewPtr view, DataModelPtr model,
                                                                   InstallationCreationContextPtr context) = 0;
};

} // namespace zuno::velmo
