#pragma once

#include "fake_controller.h"
#include "installation/kivoagv_installation_node.h"
#include "installation/kivoagv_installation_node_service.h"
#include "installation/kivoagv_installation_node_view.h"
#include "panel/kivoagvwidget.h"

#include <debug_capture.h>
#include <gui_wait.h>
#include <velmo_test_host/host.h>

#include <vehicle_client/testing/io_time_limit.h>
#include <vehicle_client/vehicle_api.h>

#include <QCoreApplication>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace installation_test {

using namespace std::chrono_literals;
using testhost::Value;

inline const std::string kConnecting = "Agv_ui_ in installation node is connecting...";
inline const std::string kSucceeded = "Agv_ui_ in installation node connect succeed.";
inline const std::string kCancelled = "Agv_ui_ in installation node cancel auto reconnect.";

// Runs the GUI thread's events until `done` holds or the limit passes.
inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s)
{
    return processEventsUntil(done, limit);
}

// Runs the GUI thread's events for a while: the time something must not happen in.
inline void keepRunning(std::chrono::milliseconds duration)
{
    waitUntil([] { return false; }, duration);
}

// The installation node and its view as the host sets them up, against a
// fake controller on the test's own loopback address, which is stored as
// "ip_address" before anything connects.
class InstallationViewTest : public ::testing::Test {
protected:
    InstallationViewTest()
    {
        // Every request gets a plain success, so no exchange waits for a reply.
        controller.setHandler([](const fake::Received& r) {
            return std::vector<fake::Send>{fake::frame(vehicle_api::replyType(r.header.type), R"({"ret_code":0})")};
        });
    }
    ~InstallationViewTest() override { destroyView(); }

    // The node of a stored installation holding `stored` and the controller's address.
    void makeNode(std::map<std::string, Value> stored)
    {
        stored.emplace("ip_address", controller.address());
        model->load(stored);
        view = service.createView(host);
        viewObject = dynamic_cast<KivoagvInstallationNodeView*>(view.get());
        node = std::dynamic_pointer_cast<KivoagvInstallationNode>(
            service.createInstallationNode(host, view, model, testhost::Host::context(1)));
    }
    void buildUi() { view->buildUi(zuno::velmo::widgetHandle(container.get()), node); }
    void build(const std::string& autoReconnect, std::map<std::string, Value> stored = {})
    {
        stored.emplace("auto_reconnect", autoReconnect);
        makeNode(std::move(stored));
        buildUi();
    }
    // The host never deletes the view; a test does, as the end of its life.
    void destroyView()
    {
        delete viewObject.data();
        viewObject = nullptr;
    }

    KivoAgvWidget* panel() const { return container ? container->findChild<KivoAgvWidget*>() : nullptr; }
    template <class T>
    T* find(const char* name) const
    {
        return panel()->findChild<T*>(QString::fromLatin1(name));
    }
    QPushButton* connectButton() const { return find<QPushButton>("pbn_connect"); }
    bool buttonShows(const char* text, bool enabled) const
    {
        return connectButton()->text() == QString::fromUtf8(text) && connectButton()->isEnabled() == enabled;
    }
    std::size_t lines(const std::string& line) const
    {
        const std::vector<std::string> all = debug.lines();
        return static_cast<std::size_t>(std::count(all.begin(), all.end(), line));
    }

    // A silent controller must not hold a test for the full 10 s.
    vehicle_client::testing::ScopedIoTimeLimit limit{3s};
    DebugCapture debug;
    fake::FakeController controller;
    std::shared_ptr<testhost::Host> host = testhost::Host::create();
    std::shared_ptr<testhost::RecordingDataModel> model = host->newDataModel();
    JsonrpcServerPtr bridge = std::make_shared<JsonrpcServer>(0);
    KivoagvInstallationNodeService service{bridge};
    std::unique_ptr<QWidget> container = [] {
        auto widget = std::make_unique<QWidget>();
        new QVBoxLayout(widget.get());
        return widget;
    }();
    zuno::velmo::InstallationNodeViewPtr view;
    QPointer<KivoagvInstallationNodeView> viewObject;
    std::shared_ptr<KivoagvInstallationNode> node;
};

} // namespace installation_test
