#pragma once

#include <QDir>
#include <QString>

// Where a rendered picture stays in the build folder for people to look at;
// apart from panel_artefacts.h so that tests without widgets can use it.
namespace panel_artefacts {

inline QString path(const QString& name)
{
    return QDir(QStringLiteral(KIVO_TEST_ARTEFACT_DIR)).filePath(name + QStringLiteral(".png"));
}

} // namespace panel_artefacts
