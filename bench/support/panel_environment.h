#pragma once

// What every benchmark that builds an operator panel sets before its
// QApplication: the offscreen platform, no debug lines (the safety ring
// writes some at every paint) and a settings folder of its own (the panel
// reads its settings file at construction; not under /root).
#include <QByteArray>
#include <QTemporaryDir>

#include <cstdlib>

namespace bench_support {

class PanelEnvironment {
public:
    PanelEnvironment()
    {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        qputenv("QT_LOGGING_RULES", "default.debug=false");
        qputenv("KIVO_AGV_CONFIG_DIR", configDir_.path().toLocal8Bit());
    }

private:
    QTemporaryDir configDir_;
};

} // namespace bench_support
