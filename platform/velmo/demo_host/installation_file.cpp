/*
 * Keeps the installation and its program as versioned JSON. toJson and fromJson convert between
 * StoredInstallation and text, and fromJson rejects anything outside the shape and the setting
 * ranges listed here. InstallationFile::load reads the file once at start and moves an unreadable
 * or malformed file aside; the mayWrite_ flag it sets gates every later save. save writes only
 * when the state differs from both the last written and the last failed state, going through a
 * temporary file and a rename, so repeated calls neither rewrite nor re-report the same content.
 */
#include "installation_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QTemporaryFile>

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <utility>

namespace demohost {

namespace {

constexpr const char* kFileName = "kivo_agv_host_installation.json";
constexpr const char* kDirectoryVariable = "KIVO_AGV_CONFIG_DIR";
// Where the panel keeps its own settings file when the variable is unset.
constexpr const char* kDefaultDirectory = "/root/zuno_ws/extensions/kivo_agv/";
// fromJson rejects any other version value, including a missing one.
constexpr int kVersion = 1;
// A larger file is none the host wrote: two small nodes and an installation.
constexpr qint64 kMaxFileSize = 1024 * 1024;
// A program listing more nodes than this is rejected as a whole by fromJson.
constexpr int kMaxNodes = 100;

// The installation node's settings and what its fields take: a kept value of
// another kind, or out of its field's range, is none the host wrote, and
// loaded it would read as the default (another kind) or reach the vehicle
// (a jog at 1e308 m/s). Keys not listed are kept as they are.
struct Setting {
    const char* key;
    QJsonValue::Type type;
    double low = 0; // numbers only, both ends included
    double high = 0;
};
// settingsProblem checks only these keys, and only when they are present. An absent key reads as
// the node's default.
const Setting kInstallationSettings[] = {
    {"ip_address", QJsonValue::String},
    {"auto_reconnect", QJsonValue::String},
    {"safe_detect", QJsonValue::Bool},
    // Metres; the fields' keyboards take positive numbers.
    {"stop_dist", QJsonValue::Double, 0, 100},
    {"slow_dist", QJsonValue::Double, 0, 100},
    // The jog's speeds: m/s and rad/s (a turn a second).
    {"speed", QJsonValue::Double, 0, 5},
    {"wspeed", QJsonValue::Double, 0, 2 * 3.141592653589793},
};

QString typeName(QJsonValue::Type type)
{
    switch (type) {
    case QJsonValue::Bool: return QStringLiteral("a boolean");
    case QJsonValue::Double: return QStringLiteral("a number");
    default: return QStringLiteral("a text");
    }
}

// Why the installation's settings are none its node takes; empty when they are.
QString settingsProblem(const QJsonObject& installation)
{
    // Returns the first problem found. For example, a stop_dist of 150 gives "\"stop_dist\" of the
    // installation is 150, outside 0 to 100".
    for (const Setting& setting : kInstallationSettings) {
        const QString key = QString::fromLatin1(setting.key);
        if (!installation.contains(key)) continue;
        const QJsonValue value = installation.value(key);
        if (value.type() != setting.type)
            return QStringLiteral("\"%1\" of the installation is not %2").arg(key, typeName(setting.type));
        // The negated form also rejects any number that fails both comparisons, not only values
        // below or above the range.
        if (setting.type == QJsonValue::Double &&
            !(value.toDouble() >= setting.low && value.toDouble() <= setting.high))
            return QStringLiteral("\"%1\" of the installation is %2, outside %3 to %4")
                .arg(key)
                .arg(value.toDouble())
                .arg(setting.low)
                .arg(setting.high);
    }
    return {};
}

// Writes `text` to a new file beside `path`, then renames it to `path`: a
// reader never meets half a file, and a symbolic link at `path` is replaced
// by the file, never followed to replace what it points to.
QString replaceFile(const QString& path, const QByteArray& text)
{
    // The temporary file is created beside `path`, in the same directory, so the POSIX rename
    // below moves it into place in one step.
    QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
    if (!file.open()) return file.errorString();
    // The owner may read and write; the group and others may only read.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    // fsync runs before the rename so the content is on disk before the name points at it. On any
    // early return, QTemporaryFile removes its file when it goes out of scope.
    if (file.write(text) != text.size() || !file.flush() || ::fsync(file.handle()) != 0) return file.errorString();
    if (::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    // After the rename, auto-removal is turned off so the QTemporaryFile's destructor removes
    // nothing.
    file.setAutoRemove(false);
    return {};
}

QJsonObject toObject(const NodeValues& values)
{
    QJsonObject object;
    // Goes through keptValues, so expressions and non-finite numbers never reach the JSON. Value
    // kinds other than the three below produce no entry.
    for (const auto& [key, value] : keptValues(values)) {
        const QString name = QString::fromStdString(key);
        if (const bool* b = std::get_if<bool>(&value)) object.insert(name, *b);
        if (const double* d = std::get_if<double>(&value)) object.insert(name, *d);
        if (const std::string* s = std::get_if<std::string>(&value)) object.insert(name, QString::fromStdString(*s));
    }
    return object;
}

std::optional<NodeValues> fromObject(const QJsonObject& object, const QString& where, QString* problem)
{
    NodeValues values;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const std::string key = it.key().toStdString();
        // A null, an array or a nested object fails the whole object, with a message such as
        // "\"x\" of program node 2 is neither a boolean, a number nor a text".
        switch (it.value().type()) {
        case QJsonValue::Bool: values.emplace(key, it.value().toBool()); break;
        case QJsonValue::Double: values.emplace(key, it.value().toDouble()); break;
        case QJsonValue::String: values.emplace(key, it.value().toString().toStdString()); break;
        default:
            *problem = QStringLiteral("\"%1\" of %2 is neither a boolean, a number nor a text").arg(it.key(), where);
            return std::nullopt;
        }
    }
    return values;
}

} // namespace

bool operator==(const StoredInstallation& a, const StoredInstallation& b)
{
    return a.installation == b.installation && a.program == b.program;
}

NodeValues keptValues(const NodeValues& values)
{
    NodeValues kept;
    for (const auto& [key, value] : values) {
        // For example, {a: 1.0, b: infinity, c: an expression} keeps only {a: 1.0}.
        if (std::holds_alternative<zuno::velmo::ExpressionPtr>(value)) continue;
        // JSON has no such number; the key reads as its default instead.
        if (const double* d = std::get_if<double>(&value); d && !std::isfinite(*d)) continue;
        kept.emplace(key, value);
    }
    return kept;
}

QString installationFilePath()
{
    // An empty environment variable counts as unset.
    const QString fromEnvironment = qEnvironmentVariable(kDirectoryVariable);
    const QString directory = fromEnvironment.isEmpty() ? QString::fromLatin1(kDefaultDirectory) : fromEnvironment;
    return QDir(directory).filePath(QString::fromLatin1(kFileName));
}

QByteArray toJson(const StoredInstallation& stored)
{
    QJsonArray program;
    for (const NodeValues& node : stored.program) program.append(toObject(node));
    QJsonObject document;
    document.insert(QStringLiteral("version"), kVersion);
    document.insert(QStringLiteral("installation"), toObject(stored.installation));
    document.insert(QStringLiteral("program"), program);
    return QJsonDocument(document).toJson(QJsonDocument::Indented);
}

ParsedInstallation fromJson(const QByteArray& text)
{
    ParsedInstallation parsed;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError) {
        parsed.problem = QStringLiteral("no JSON text: %1 at byte %2").arg(error.errorString()).arg(error.offset);
        return parsed;
    }
    // document.object() gives an empty object for a non-object document, which is why isObject is
    // tested in the same condition.
    const QJsonObject top = document.object();
    if (!document.isObject() || top.value(QStringLiteral("version")) != QJsonValue(kVersion)) {
        parsed.problem = QStringLiteral("not an installation of version %1").arg(kVersion);
        return parsed;
    }
    const QJsonValue installation = top.value(QStringLiteral("installation"));
    const QJsonValue program = top.value(QStringLiteral("program"));
    if (!installation.isObject() || !program.isArray()) {
        parsed.problem = QStringLiteral("\"installation\" is no object or \"program\" is no list");
        return parsed;
    }
    if (program.toArray().size() > kMaxNodes) {
        parsed.problem = QStringLiteral("a program of more than %1 nodes").arg(kMaxNodes);
        return parsed;
    }

    // The settings are checked on the JSON values, where kinds and ranges are still visible,
    // before they are converted.
    parsed.problem = settingsProblem(installation.toObject());
    if (!parsed.problem.isEmpty()) return parsed;

    StoredInstallation stored;
    auto values = fromObject(installation.toObject(), QStringLiteral("the installation"), &parsed.problem);
    if (!values) return parsed;
    stored.installation = std::move(*values);
    // Nodes are numbered from 1 in messages, matching the numbers the host window shows.
    int number = 0;
    for (const QJsonValue& node : program.toArray()) {
        ++number;
        const QString where = QStringLiteral("program node %1").arg(number);
        if (!node.isObject()) {
            parsed.problem = where + QStringLiteral(" is no object");
            return parsed;
        }
        values = fromObject(node.toObject(), where, &parsed.problem);
        if (!values) return parsed;
        stored.program.push_back(std::move(*values));
    }
    parsed.stored = std::move(stored);
    return parsed;
}

InstallationFile::InstallationFile(QString path)
    : path_(std::move(path))
{}

InstallationFile::Loaded InstallationFile::load()
{
    Loaded loaded;
    // An empty path returns a default Loaded and leaves mayWrite_ false, so nothing is ever saved.
    if (path_.isEmpty()) return loaded;

    const QFileInfo info(path_);
    QString problem;
    // A dangling symbolic link does not count as missing: it fails isFile below and is moved aside
    // instead of being written through.
    if (!info.exists() && !info.isSymLink()) {
        mayWrite_ = true;
        loaded.outcome = Outcome::Missing;
        loaded.line = QStringLiteral("kivo_agv_host: no installation in %1: a new installation, kept there from now on")
                          .arg(path_);
        return loaded;
    }
    QFile file(path_);
    if (!info.isFile()) {
        loaded.outcome = Outcome::Unreadable;
        problem = QStringLiteral("not a regular file");
    } else if (info.size() > kMaxFileSize) {
        loaded.outcome = Outcome::Malformed;
        problem = QStringLiteral("larger than %1 bytes").arg(kMaxFileSize);
    } else if (!file.open(QIODevice::ReadOnly)) {
        loaded.outcome = Outcome::Unreadable;
        problem = file.errorString();
    } else {
        // The read is bounded by the same limit even if the file changed after the size check.
        ParsedInstallation parsed = fromJson(file.read(kMaxFileSize + 1));
        if (parsed.stored) {
            mayWrite_ = true;
            // Recording what was read as already written lets save skip an unchanged installation.
            written_ = parsed.stored;
            loaded.outcome = Outcome::Loaded;
            loaded.stored = std::move(parsed.stored);
            loaded.line = QStringLiteral("kivo_agv_host: installation loaded from %1").arg(path_);
            return loaded;
        }
        loaded.outcome = Outcome::Malformed;
        problem = parsed.problem;
    }
    file.close();

    const bool malformed = loaded.outcome == Outcome::Malformed;
    loaded.line = QStringLiteral("kivo_agv_host: the installation file %1 %2 (%3): a new installation; ")
                      .arg(path_, malformed ? QStringLiteral("is malformed") : QStringLiteral("cannot be read"),
                           problem);
    // Only when the bad file was moved aside may this run write a new file. Otherwise the file
    // stays untouched and nothing is saved.
    movedTo_ = moveAside(malformed ? QStringLiteral("malformed") : QStringLiteral("unreadable"));
    if (!movedTo_.isEmpty()) {
        mayWrite_ = true;
        loaded.line += QStringLiteral("the file is kept as %1").arg(movedTo_);
    } else {
        loaded.line += QStringLiteral("the file could not be moved aside and stays as it is; this installation is "
                                      "not kept");
    }
    return loaded;
}

QString InstallationFile::moveAside(const QString& why)
{
    // Targets look like "<path>.malformed-<stamp>", then "<path>.malformed-<stamp>-2" up to "-20";
    // when all twenty names are taken, an empty string is returned.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int attempt = 1; attempt <= 20; ++attempt) {
        QString target = QStringLiteral("%1.%2-%3").arg(path_, why, stamp);
        if (attempt > 1) target += QStringLiteral("-%1").arg(attempt);
        // rename never replaces a file that is there.
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) continue;
        return QFile::rename(path_, target) ? target : QString();
    }
    return {};
}

InstallationFile::Saved InstallationFile::save(const StoredInstallation& now)
{
    Saved saved;
    // failed_ keeps the timer from retrying and re-reporting the same failing state every half
    // second; any change to the state tries again.
    if (!mayWrite_ || now == written_ || now == failed_) return saved;

    QString error;
    // mkpath creates every missing folder on the way to the file.
    if (!QDir().mkpath(QFileInfo(path_).absolutePath())) {
        error = QStringLiteral("cannot create its folder");
    } else {
        error = replaceFile(path_, toJson(now));
    }
    if (!error.isEmpty()) {
        failed_ = now;
        saved.line = QStringLiteral("kivo_agv_host: cannot save the installation to %1: %2").arg(path_, error);
        return saved;
    }
    written_ = now;
    failed_.reset();
    saved.written = true;
    return saved;
}

} // namespace demohost
