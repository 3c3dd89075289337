#pragma once

#include "attribute.h"

#include <jsonrpc_bridge/jsonrpc_server.h>
#include <zuno/velmo/installation_node.h>

#include <memory>
#include <string>

class KivoagvInstallationNodeView;
using KivoagvInstallationNodeViewPtr = std::shared_ptr<KivoagvInstallationNodeView>;

// The installation's vehicle and operator-panel settings, kept in the host's
// data model, and the script preamble that opens the bridge's JSON-RPC proxy
// under the name the program nodes' lines call.
class KivoagvInstallationNode : public zuno::velmo::InstallationNodeContribution {
public:
    KivoagvInstallationNode(zuno::velmo::InstallationApiProviderPtr api, KivoagvInstallationNodeViewPtr view,
                            zuno::velmo::DataModelPtr model, JsonrpcServerPtr bridge,
                            zuno::velmo::InstallationCreationContextPtr context);

    void openView() override;
    void closeView() override;
    void generateScript(zuno::velmo::ScriptWriterPtr writer) override;

    JsonrpcServerPtr getJsonrpcServer() const { return bridge_; }

    // The stored keys; lengths and speeds in SI units.
    KIVO_NODE_KEY(std::string, ip_address)
    KIVO_NODE_KEY(bool, safe_detect)
    KIVO_NODE_KEY(std::string, auto_reconnect)
    KIVO_NODE_KEY(double, stop_dist)
    KIVO_NODE_KEY(double, slow_dist)
    KIVO_NODE_KEY(double, wspeed)
    KIVO_NODE_KEY(double, speed)

    // The panel's edits in the unit the operator sees: distances and speeds in
    // the host's unit system at the moment of the call, angular speed in °/s.
    void setStopDist(double value);
    void setSlowDist(double value);
    void setWSpeed(double degreesPerSecond);
    void setSpeed(double value);

private:
    zuno::velmo::InstallationApiProviderPtr api_;
    KivoagvInstallationNodeViewPtr view_;
    zuno::velmo::DataModelPtr model_;
    JsonrpcServerPtr bridge_;

    zuno::velmo::Attribute<std::string> ip_address_;
    zuno::velmo::Attribute<bool> safe_detect_;
    zuno::velmo::Attribute<std::string> auto_reconnect_;
    zuno::velmo::Attribute<double> stop_dist_;
    zuno::velmo::Attribute<double> slow_dist_;
    zuno::velmo::Attribute<double> wspeed_;
    zuno::velmo::Attribute<double> speed_;
};
