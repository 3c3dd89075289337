/*
 * Finds, reads and writes the panel's JSON settings file. directory and filePath say where it
 * lives. toJson turns Fields into text, and save writes that text to a temporary file and renames
 * it over the target. load parses and checks the file and hands back Fields; on any problem it
 * hands back a message instead, after moveAside has renamed the file with a reason and a
 * timestamp. documentProblem is the type check load runs on a parsed document before it reads any
 * member.
 */
#include "panel/second_local_config.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QTemporaryFile>
#include <QtGlobal>

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace second_local_config {

QString directory()
{
    const QString fromEnvironment = qEnvironmentVariable(kDirectoryVariable);
    // A variable that is set but empty counts as unset and falls back to the default directory.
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

namespace {

// To "<path>.<why>-<date>-<time>"; empty when it could not be moved.
QString moveAside(const QString& path, const QString& why)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // Up to 20 names are tried: first "<path>.<why>-<stamp>", then the same with "-2" up to "-20",
    // so two moves in the same second do not collide; once all 20 are taken, the file stays where
    // it is.
    for (int attempt = 1; attempt <= 20; ++attempt) {
        QString target = QStringLiteral("%1.%2-%3").arg(path, why, stamp);
        if (attempt > 1) target += QStringLiteral("-%1").arg(attempt);
        // rename never replaces a file that is there.
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) continue;
        // A failed rename is not retried under the next name; the empty result tells load the file
        // did not move.
        return QFile::rename(path, target) ? target : QString();
    }
    return {};
}

// Why the document holds no settings the panel wrote; empty when it does.
QString documentProblem(const QJsonDocument& document)
{
    if (!document.isObject()) return QStringLiteral("no JSON object");
    const QJsonObject object = document.object();
    // Each of these keys may be absent, but when present it must be a string, so a number such as
    // 0.5 is refused rather than turned into text.
    const char* const texts[] = {"forwardDist", "backwardDist", "theta"};
    for (const char* key : texts) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (!value.isUndefined() && !value.isString()) return QStringLiteral("\"%1\" is no text").arg(key);
    }
    const QJsonValue on = object.value(QStringLiteral("is_second_local"));
    if (!on.isUndefined() && !on.isBool()) return QStringLiteral("\"is_second_local\" is no boolean");
    return {};
}

} // namespace

Loaded load(const QString& path)
{
    const QFileInfo info(path);
    // A missing file is no problem: both members of the result stay empty. A dangling symbolic
    // link still counts as present, so it is moved aside rather than ignored.
    if (!info.exists() && !info.isSymLink()) return {};
    QString problem;
    bool unreadable = false;
    Fields fields;
    QFile file(path);
    // isFile follows links, so a directory or a link to nothing lands here and is called
    // unreadable.
    if (!info.isFile()) {
        unreadable = true;
        problem = QStringLiteral("not a regular file");
    } else if (info.size() > kMaxFileSize) {
        problem = QStringLiteral("larger than %1 bytes").arg(kMaxFileSize);
    } else if (!file.open(QIODevice::ReadOnly)) {
        unreadable = true;
        problem = file.errorString();
    } else {
        // Read one byte past the bound: the file may have grown since it was measured.
        const QByteArray text = file.read(kMaxFileSize + 1);
        file.close();
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(text, &error);
        // Size is checked before the parse result, so a file that grew past the bound reports its
        // size rather than the parse error its cut text gives.
        if (text.size() > kMaxFileSize)
            problem = QStringLiteral("larger than %1 bytes").arg(kMaxFileSize);
        else if (error.error != QJsonParseError::NoError)
            problem = QStringLiteral("no JSON text: %1 at byte %2").arg(error.errorString()).arg(error.offset);
        else
            problem = documentProblem(document);
        if (problem.isEmpty()) {
            const QJsonObject object = document.object();
            // documentProblem has already checked the types, so these defaults apply only to
            // absent members.
            fields.is_second_local = object.value(QStringLiteral("is_second_local")).toBool(false);
            fields.forwardDist = object.value(QStringLiteral("forwardDist")).toString();
            fields.backwardDist = object.value(QStringLiteral("backwardDist")).toString();
            fields.theta = object.value(QStringLiteral("theta")).toString();
            return {fields, {}};
        }
    }

    // Every failure path reaches here; the suffix tells a file that could not be read at all from
    // one whose text was not the panel's.
    const QString movedTo = moveAside(path, unreadable ? QStringLiteral("unreadable") : QStringLiteral("malformed"));
    Loaded loaded;
    loaded.problem = QStringLiteral("The second localisation settings in %1 cannot be used (%2). ").arg(path, problem);
    loaded.problem +=
        movedTo.isEmpty()
            ? QStringLiteral("The file could not be moved aside and stays as it is.")
            : QStringLiteral("The file is kept as %1; the panel starts with empty settings.").arg(movedTo);
    qWarning().noquote() << loaded.problem;
    return loaded;
}

bool save(const QString& path, const Fields& fields)
{
    // Written beside the file and renamed over it: the old file stays whole
    // until the new text is on disk, and a link in its place is replaced
    // rather than followed (the panel may run with the rights to write
    // anywhere).
    const QByteArray text = toJson(fields);
    QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
    QString error;
    // fsync after flush puts the bytes on disk before the rename, so a crash cannot leave an empty
    // file under the final name.
    if (!file.open() || file.write(text) != text.size() || !file.flush() || ::fsync(file.handle()) != 0) {
        error = file.errorString();
    } else {
        // QTemporaryFile opens its file readable by its owner only; this gives the replacing file
        // owner write and read for everyone.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        // ::rename is used because QFile::rename does not replace an existing file.
        if (::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) == 0) {
            // The temporary name is gone after the rename; turning auto-remove off stops the
            // destructor from deleting under that name.
            file.setAutoRemove(false);
            return true;
        }
        // errno here comes from ::rename, which file.errorString does not describe.
        error = QString::fromLocal8Bit(std::strerror(errno));
    }
    qWarning().noquote() << QStringLiteral("Cannot write \"%1\": %2").arg(path, error);
    return false;
}

} // namespace second_local_config
