/*
 * Interfaces where the host and a program-node plug-in meet, shaped like the installation ones.
 * The service also gives an id, and each node is made by createNode from the program APIs, a view,
 * its data model and a creation context. The view is not handed one contribution but a provider of
 * whichever node is shown, possibly none.
 */
#pragma once

#include <zuno/velmo/data_model.h>
#include <zuno/velmo/providers.h>
#include <zuno/velmo/script_writer.h>

#include <memory>
#include <string>

namespace zuno::velmo {

class ProgramNodeContribution {
public:
    virtual ~ProgramNodeContribution() = default;
    virtual void openView() = 0;
    virtual void closeView() = 0;
    virtual std::string getTitle() = 0;
    virtual bool isDefined() = 0;
    virtual void generateScript(ScriptWriterPtr writer) = 0;
    // Host hooks that a node may leave alone.
    virtual void postAction() {}
    // Defaults to an empty action for nodes that have none.
    virtual std::string getAction() { return {}; }
};
using ProgramNodeContributionPtr = std::shared_ptr<ProgramNodeContribution>;

class ProgramNodeView {
public:
    virtual ~ProgramNodeView() = default;
    // The view asks provider for the current node when it needs one, because that node can change
    // or be null.
    virtual void buildUi(WidgetHandle parent, ContributionProviderPtr<ProgramNodeContribution> provider) = 0;
};
using ProgramNodeViewPtr = std::shared_ptr<ProgramNodeView>;

class ProgramNodeService {
public:
    virtual ~ProgramNodeService() = default;
    virtual std::string getId() = 0;
    virtual std::string getTitle() = 0;
    virtual std::string getIcon() = 0;
    virtual void configureContribution(std::shared_ptr<ProgramContributionConfiguration> configuration) = 0;
    virtual ProgramNodeViewPtr createView(ViewApiProviderPtr api) = 0;
    virtual ProgramNodeContributionPtr createNode(ProgramApiProviderPtr api, ProgramNodeViewPtr view,
                                                  DataModelPtr model, ProgramCreationContextPtr context) = 0;
};

} // namespace zuno::velmo
