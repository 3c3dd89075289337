#include "panel/second_local_config.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QtGlobal>

namespace second_local_config {

QString directory()
{
    const QString fromEnvironment = qEnvironmentVariable(kDirectoryVariable);
    return fromEnvironment.isEmpty() ? QString::fromLatin1(kDefaultDirectory) : fromEnvironment;
}

QString filePath() { return QDir(directory()).filePath(QString::fromLatin1(kFileName)); }

QByteArray toJson(const Fields& fields)
{
    QJsonObject object;
    object.insert(QStringLiteral("backwardDist"), fields.backwardDist);
    object.insert(QStringLiteral("forwardDist"), fields.forwardDist);
    object.insert(QStringLiteral("is_second_local"), fields.is_second_local);
    object.insert(QStringLiteral("theta"), fields.theta);
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

std::optional<Fields> load(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > kMaxFileSize) return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // Read one byte past the bound: the file may have grown since it was measured.
    const QByteArray text = file.read(kMaxFileSize + 1);
    if (text.size() > kMaxFileSize) return std::nullopt;

    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError) return std::nullopt;
    const QJsonObject object = document.object();
    Fields fields;
    fields.is_second_local = object.value(QStringLiteral("is_second_local")).toBool(false);
    fields.forwardDist = object.value(QStringLiteral("forwardDist")).toString();
    fields.backwardDist = object.value(QStringLiteral("backwardDist")).toString();
    fields.theta = object.value(QStringLiteral("theta")).toString();
    return fields;
}

bool save(const QString& path, const Fields& fields)
{
    // The old file stays whole until the new text is on disk.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        const QByteArray text = toJson(fields);
        if (file.write(text) == text.size() && file.commit()) return true;
    }
    qWarning().noquote() << QStringLiteral("Cannot write \"%1\": %2").arg(path, file.errorString());
    return false;
}

} // namespace second_local_config
