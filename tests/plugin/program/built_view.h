#pragma once

#include "program/kivoagv_program_node_contribution.h"
#include "program/kivoagv_program_node_service.h"
#include "program/kivoagv_program_node_view.h"

#include <velmo_test_host/host.h>

#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

// The program node view as the host sets it up: made by the service and
// built into a container widget that owns it, with the shown node chosen by
// the test.
struct BuiltView {
    using Shown = testhost::ShownContribution<zuno::velmo::ProgramNodeContribution>;

    explicit BuiltView(std::shared_ptr<testhost::Host> host, JsonrpcServerPtr bridge, bool build = true)
        : service(std::move(bridge))
        , view(service.createView(std::move(host)))
        , widget(dynamic_cast<KivoagvProgramNodeView*>(view.get()))
    {
        new QVBoxLayout(container.get());
        if (build) buildUi();
    }
    // A view never built has no container to delete it.
    ~BuiltView()
    {
        if (widget && !widget->parentWidget()) delete widget.data();
    }
    BuiltView(const BuiltView&) = delete;
    BuiltView& operator=(const BuiltView&) = delete;

    void buildUi() { view->buildUi(zuno::velmo::widgetHandle(container.get()), shown); }

    std::shared_ptr<KivoagvProgramNodeContribution> node(std::shared_ptr<testhost::Host> host,
                                                         zuno::velmo::DataModelPtr model, int creationType = 0)
    {
        return std::dynamic_pointer_cast<KivoagvProgramNodeContribution>(
            service.createNode(std::move(host), view, std::move(model), testhost::Host::context(creationType)));
    }
    // Shows `node` and opens it, as the host does when the programmer selects it.
    void open(const std::shared_ptr<KivoagvProgramNodeContribution>& node)
    {
        shown->show(node);
        node->openView();
    }
    // The container deletes the view, as the host's does.
    void destroyView() { container.reset(); }

    template <class T>
    T* find(const char* name) const
    {
        return widget->findChild<T*>(QString::fromLatin1(name));
    }

    std::unique_ptr<QWidget> container = std::make_unique<QWidget>();
    KivoagvProgramNodeService service;
    std::shared_ptr<Shown> shown = std::make_shared<Shown>();
    zuno::velmo::ProgramNodeViewPtr view;
    QPointer<KivoagvProgramNodeView> widget;
};
