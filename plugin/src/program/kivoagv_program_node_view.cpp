#include "program/kivoagv_program_node_view.h"

KivoagvProgramNodeView::KivoagvProgramNodeView(zuno::velmo::ViewApiProviderPtr api, JsonrpcServerPtr bridge,
                                               QWidget* parent)
    : QWidget(parent), bridge_(std::move(bridge)), api_(std::move(api))
{
}

void KivoagvProgramNodeView::buildUi(zuno::velmo::WidgetHandle,
                                     zuno::velmo::ContributionProviderPtr<zuno::velmo::ProgramNodeContribution> provider)
{
    provider_ = std::move(provider);
}

void KivoagvProgramNodeView::updateUnit() {}

void KivoagvProgramNodeView::updateUi() {}
