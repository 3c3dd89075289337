#pragma once

#include <QPointF>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class QWidget;

namespace demohost {

class HostWindow;

// Plays what an operator and a robot programmer do, without a display:
// connect, map download, a jog, the program run until COMPLETED and a person
// near the vehicle. After each step it saves the panel's pages, the map and
// the program page as PNG files in `folder`. Every wait has a deadline.
class HeadlessSession {
public:
    HeadlessSession(HostWindow& window, QString folder);

    // 0 when every step passed; otherwise 1, with the failed step said on
    // standard error.
    int run();

private:
    // Runs one step; a false result with `why` set fails the session.
    bool step(const QString& name, const std::function<bool(QString* why)>& body);
    void screenshots(const QString& step);
    bool save(QWidget* widget, const QString& file);
    void scrollToMap();
    static bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);

    bool connect(QString* why);
    bool mapDownload(QString* why);
    bool jog(QString* why);
    bool runProgram(QString* why);
    bool obstacle(QString* why);

    template <class T>
    T* inPanel(const char* name) const;
    QString panelText(const char* label) const;

    HostWindow& window_;
    QString folder_;
    int stepNumber_ = 0;
    // Where the view looked when the map was drawn.
    std::optional<QPointF> mapCentre_;
};

} // namespace demohost
