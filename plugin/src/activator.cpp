#include "activator.h"

#include "installation/kivoagv_installation_node_service.h"
#include "program/kivoagv_program_node_service.h"

#include <cppmicroservices/service_properties.h>
#include <jsonrpc_bridge/jsonrpc_server.h>
#include <zuno/velmo/installation_node.h>
#include <zuno/velmo/program_node.h>

#include <memory>
#include <string>

// Errors of the bridge or of a registration leave Start for the framework.
void Activator::Start(cppmicroservices::BundleContext context)
{
    cppmicroservices::ServiceProperties properties;
    properties["VendorName"] = std::string("orvi-robotics");
    properties["Version"] = 1;

    const JsonrpcServerPtr bridge = std::make_shared<JsonrpcServer>(8989);

    // The host asks for each service by the ABI name of its node's class.
    properties["Name"] = std::string("30KivoagvProgramNodeContribution");
    context.RegisterService<zuno::velmo::ProgramNodeService>(std::make_shared<KivoagvProgramNodeService>(bridge),
                                                             properties);

    properties["Name"] = std::string("23KivoagvInstallationNode");
    context.RegisterService<zuno::velmo::InstallationNodeService>(
        std::make_shared<KivoagvInstallationNodeService>(bridge), properties);

    // The registration handles, this copy of the bridge handle and the
    // properties go here: the services are the bridge's only holders.
}

void Activator::Stop(cppmicroservices::BundleContext /*context*/) {}
