#pragma once

#include <QDir>
#include <QString>

// Rendered forms stay in the build folder for people to look at.
namespace panel_artefacts {

inline QString path(const QString& name)
{
    return QDir(QStringLiteral(KIVO_TEST_ARTEFACT_DIR)).filePath(name + QStringLiteral(".png"));
}

} // namespace panel_artefacts
