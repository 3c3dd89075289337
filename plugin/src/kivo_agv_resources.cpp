#include "kivo_agv_resources.h"

#include <QtGlobal>

// Outside any namespace: the macro declares the generated functions where it stands.
void initKivoAgvResources()
{
    Q_INIT_RESOURCE(kivo_agv);
    Q_INIT_RESOURCE(kivo_agv_translations);
}
