#pragma once

#include <velmo_test_host/data_model.h>

#include <QByteArray>
#include <QString>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace demohost {

using NodeValues = std::map<std::string, testhost::Value>;

// What the host keeps of an installation from one start to the next: the
// installation node's data model and the program's nodes' data models, in
// program order. Script expressions are left out: the program makes them
// afresh each time it is generated.
struct StoredInstallation {
    NodeValues installation;
    std::vector<NodeValues> program;
};
bool operator==(const StoredInstallation& a, const StoredInstallation& b);
inline bool operator!=(const StoredInstallation& a, const StoredInstallation& b) { return !(a == b); }

// A data model's values without its expressions.
NodeValues keptValues(const NodeValues& values);

// "kivo_agv_host_installation.json", in KIVO_AGV_CONFIG_DIR, beside the
// panel's own settings file (the panel's default folder when it is unset).
QString installationFilePath();

// Qt's indented JSON text: {"version": 1, "installation": {...}, "program": [{...}, ...]}.
QByteArray toJson(const StoredInstallation& stored);

struct ParsedInstallation {
    std::optional<StoredInstallation> stored;
    QString problem; // why there is nothing, when there is nothing
};
// Only what toJson writes: values are booleans, numbers or texts.
ParsedInstallation fromJson(const QByteArray& text);

// The host's installation file. It is written only once it was read, or
// found missing, or the file that could not be read was moved aside: an
// operator's installation is never replaced unseen.
class InstallationFile {
public:
    // An empty path keeps nothing: load finds nothing, save writes nothing.
    explicit InstallationFile(QString path);

    enum class Outcome { Loaded, Missing, Unreadable, Malformed, NotKept };
    struct Loaded {
        Outcome outcome = Outcome::NotKept;
        std::optional<StoredInstallation> stored;
        QString line; // for the host's log; empty when nothing is kept
    };
    Loaded load();

    struct Saved {
        bool written = false;
        QString line; // for the host's log when the file could not be written
    };
    // Writes `now` atomically when it differs from what the file holds and
    // from the last attempt that failed.
    Saved save(const StoredInstallation& now);

    const QString& path() const { return path_; }
    // Where a file that could not be read went; empty when none was moved.
    const QString& movedTo() const { return movedTo_; }

private:
    // To "<file>.<why>-<date>-<time>"; empty when it could not be moved.
    QString moveAside(const QString& why);

    QString path_;
    QString movedTo_;
    bool mayWrite_ = false;
    std::optional<StoredInstallation> written_;
    std::optional<StoredInstallation> failed_;
};

} // namespace demohost
