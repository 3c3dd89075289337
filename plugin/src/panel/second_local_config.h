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

struct Loaded {
    // Nothing when the file is missing or was not taken.
    std::optional<Fields> fields;
    // For the operator when a file was there but not taken: why, and where
    // it went. Empty otherwise.
    QString problem;
};

// Members absent read as false or empty. A file that is no regular file, is
// larger than kMaxFileSize, is no JSON object or holds a member of another
// type is none the panel wrote: it is not taken, and it is moved aside as
// "<file>.malformed-<date>-<time>" (or ".unreadable-"), so that the next
// save does not write over values the operator may still want.
Loaded load(const QString& path);

// Replaces the file whole or leaves it as it was; a symbolic link in its
// place is replaced, never followed. False, after a warning on the debug
// output, when it cannot be written.
bool save(const QString& path, const Fields& fields);

} // namespace second_local_config
