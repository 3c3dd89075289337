/*
 * Binds the installation's seven settings to the host data model with their defaults and checks
 * the collaborators the node needs. Panel edits arrive in the operator's units and reach the data
 * model through measure types tagged with the current unit system. generateScript writes a single
 * proxy line that embeds the bridge's port.
 */
#include "installation/kivoagv_installation_node.h"

#include "installation/default_address.h"
#include "installation/kivoagv_installation_node_view.h"
#include "logic/unit_measures.h"
#include "precondition.h"

#include <string>

using namespace zuno::velmo;

// wspeed's default 0.17453292519943295 is pi/18, which is 10 degrees per second in radians.
// ip_address starts from defaultAddress(), so the environment is read at each node construction.
KivoagvInstallationNode::KivoagvInstallationNode(InstallationApiProviderPtr api, KivoagvInstallationNodeViewPtr view,
                                                 DataModelPtr model, JsonrpcServerPtr bridge,
                                                 InstallationCreationContextPtr context)
    : api_(std::move(api))
    , view_(std::move(view))
    , model_(std::move(model))
    , bridge_(std::move(bridge))
    , ip_address_("ip_address", vehicle_address::defaultAddress(), model_)
    , safe_detect_("safe_detect", false, model_)
    , auto_reconnect_("auto_reconnect", "", model_)
    , stop_dist_("stop_dist", 1.5, model_)
    , slow_dist_("slow_dist", 2.5, model_)
    , wspeed_("wspeed", 0.17453292519943295, model_)
    , speed_("speed", 0.1, model_)
{
    // The view is the only collaborator that is not required, and openView checks it for null
    // before use.
    const char* const source = "src/installation/kivoagv_installation_node.cpp";
    KIVO_REQUIRE(api_, "api_provider", source);
    KIVO_REQUIRE(model_, "model", source);
    KIVO_REQUIRE(bridge_, "bridge", source);
    KIVO_REQUIRE(context, "context", source);

    // A loaded installation keeps what it stored; absent keys read as defaults.
    if (context->getNodeCreationType() == 0) {
        // For creation type 0, each of the seven keys gets its reset call, one per key.
        reset_ip_address();
        reset_wspeed();
        reset_speed();
        reset_stop_dist();
        reset_slow_dist();
        reset_safe_detect();
        reset_auto_reconnect();
    }
}

void KivoagvInstallationNode::openView()
{
    if (view_) view_->updateUi();
}

void KivoagvInstallationNode::closeView() {}

void KivoagvInstallationNode::generateScript(ScriptWriterPtr writer)
{
    // The bridge's port is read when the script is generated and fixed into the text, so the
    // script must be generated again after the port changes.
    writer->appendLine("local agv =sched.jsonrpc.proxy('http://127.0.0.1:" + std::to_string(bridge_->getServicePort()) +
                       "/jsonrpc')");
}

namespace {
// Asked at every edit: the operator may switch unit systems while the node lives.
UnitType unitType(InstallationApiProvider& api) { return static_cast<UnitType>(api.getSystemApi()->getUnitType()); }
} // namespace

// Each setter wraps the value in a measure built with the unit type read at this call, then hands
// it to the key's set_ accessor.
void KivoagvInstallationNode::setStopDist(double value) { set_stop_dist(Distance(value, unitType(*api_))); }
void KivoagvInstallationNode::setSlowDist(double value) { set_slow_dist(Distance(value, unitType(*api_))); }
void KivoagvInstallationNode::setWSpeed(double degreesPerSecond)
{
    set_wspeed(AngularSpeed(degreesPerSecond, unitType(*api_)));
}
void KivoagvInstallationNode::setSpeed(double value) { set_speed(AgvSpeed(value, unitType(*api_))); }
