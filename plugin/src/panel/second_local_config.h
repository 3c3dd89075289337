#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The panel's own settings file, "second_local_config.json": the second
// localisation switch and its three fields, kept as typed from one run of the
// host to the next.
namespace second_local_config {

inline constexpr const char* kFileName = "second_local_config.json";
inline constexpr const char* kDefaultDirectory = "/root/zuno_ws/extensions/kivo_agv/";
// Replaces the default directory when set (tests always set it).
inline constexpr const char* kDirectoryVariable = "KIVO_AGV_CONFIG_DIR";
// A larger file is not a settings file the panel wrote.
inline constexpr qint64 kMaxFileSize = 64 * 1024;

struct Fields {
    bool is_second_local = false;
    QString forwardDist;
    QString backwardDist;
    QString theta;
};

QString directory();
QString filePath();

// Qt's indented JSON text of the four members, keys sorted.
QByteArray toJson(const Fields& fields);

// Nothing when the file is missing, is no regular file, is larger than
// kMaxFileSize or is no JSON text. Members absent or of another type read as
// false or empty.
std::optional<Fields> load(const QString& path);

// Replaces the file whole or leaves it as it was; false, after a warning on
// the debug output, when it cannot be written.
bool save(const QString& path, const Fields& fields);

} // namespace second_local_config
