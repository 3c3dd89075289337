#include "installation/kivoagv_installation_node_view.h"

#include "precondition.h"

KivoagvInstallationNodeView::KivoagvInstallationNodeView(zuno::velmo::ViewApiProviderPtr api, QObject* parent)
    : QObject(parent), api_(std::move(api))
{
    KIVO_REQUIRE(api_, "api_provider", "src/installation/kivoagv_installation_node_view.cpp");
    language_ = QString::fromStdString(api_->getSystemApi()->getLocale());
}

void KivoagvInstallationNodeView::buildUi(zuno::velmo::WidgetHandle, zuno::velmo::InstallationNodeContributionPtr) {}

void KivoagvInstallationNodeView::updateUi() {}
