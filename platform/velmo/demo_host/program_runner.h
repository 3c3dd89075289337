#pragma once

#include <QObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace demohost {

// Runs a generated robot program with the script runtime's runner in a child
// process, as the host's controller would, without blocking the GUI thread:
// output arrives as it is written, the end as a signal.
class ProgramRunner : public QObject {
    Q_OBJECT
public:
    // How a run ended.
    struct Result {
        bool finished = false;  // ran to its end (exit status 0)
        bool completed = false; // and the navigation reported COMPLETED
        QString summary;        // one line for the operator
    };

    explicit ProgramRunner(QString runner, QObject* parent = nullptr);
    // Kills a program still running.
    ~ProgramRunner() override;

    // False (with the reason in `error`) when a run is going on or the
    // program cannot be written.
    bool start(const QString& program, QString* error);
    // Kills the running program; finished() follows.
    void stop();
    bool running() const;
    const QString& output() const { return output_; }
    const Result& lastResult() const { return result_; }

signals:
    void outputArrived(const QString& text);
    void finished(const demohost::ProgramRunner::Result& result);

private:
    void read();
    void ended(int exitCode, QProcess::ExitStatus status);

    QString runner_;
    QTemporaryDir dir_;
    QProcess process_;
    QString output_;
    QString errors_;
    bool stopRequested_ = false;
    Result result_;
};

} // namespace demohost
