/*
 * Runs a generated program by writing it to program.lua in a temporary folder and starting the
 * runner on that file as a child process. Standard output and standard error are drained together
 * by read, which adds both to the output and reports them through outputArrived, while standard
 * error is also kept apart for error summaries. When the process ends, or fails to start, ended
 * drains what is left, builds one Result and emits finished. start refuses while a run is going
 * on, and stop marks the run so that its end reads as stopped.
 */
#include "program_runner.h"

#include <QFile>
#include <QFileInfo>

namespace demohost {

namespace {
// The last line the Move To node's lines print once the vehicle reports COMPLETED.
const QString kCompleted = QStringLiteral("Navigation has completed.");
} // namespace

ProgramRunner::ProgramRunner(QString runner, QObject* parent)
    : QObject(parent)
    , runner_(std::move(runner))
{
    connect(&process_, &QProcess::readyReadStandardOutput, this, &ProgramRunner::read);
    connect(&process_, &QProcess::readyReadStandardError, this, &ProgramRunner::read);
    connect(&process_, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this, &ProgramRunner::ended);
    connect(&process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // A runner that never started sends no finished().
        if (error == QProcess::FailedToStart) ended(-1, QProcess::CrashExit);
    });
}

ProgramRunner::~ProgramRunner()
{
    // Disconnected first, so killing the child here cannot call ended and emit finished from an
    // object being destroyed.
    process_.disconnect(this);
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        // Waits at most five seconds for the killed child.
        process_.waitForFinished(5000);
    }
}

bool ProgramRunner::start(const QString& program, QString* error)
{
    if (running()) {
        *error = tr("A program is running already.");
        return false;
    }
    // Every run rewrites the same file in the runner's one temporary folder.
    const QString path = dir_.filePath(QStringLiteral("program.lua"));
    QFile file(path);
    // A failed flush counts as a failure too, so a partly written program is never started.
    if (!dir_.isValid() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(program.toUtf8()) < 0 ||
        !file.flush()) {
        *error = tr("Cannot write the program to %1: %2").arg(path, file.errorString());
        return false;
    }
    file.close();
    // Cleared before the start, so text, a stop flag or a result from the previous run cannot leak
    // into this run's result.
    output_.clear();
    errors_.clear();
    stopRequested_ = false;
    result_ = {};
    // Returns true even if the runner cannot start: that failure comes later through errorOccurred
    // as ended(-1, CrashExit).
    process_.start(runner_, {path});
    return true;
}

void ProgramRunner::stop()
{
    if (!running()) return;
    // Set before the kill, so ended reports "stopped" instead of a crash.
    stopRequested_ = true;
    process_.kill();
}

bool ProgramRunner::running() const { return process_.state() != QProcess::NotRunning; }

void ProgramRunner::read()
{
    QString text = QString::fromUtf8(process_.readAllStandardOutput());
    const QString errors = QString::fromUtf8(process_.readAllStandardError());
    errors_ += errors;
    // Standard error follows standard output of the same read, so both reach the operator; errors_
    // keeps standard error alone.
    text += errors;
    if (text.isEmpty()) return;
    output_ += text;
    emit outputArrived(text);
}

void ProgramRunner::ended(int exitCode, QProcess::ExitStatus status)
{
    // Drains output still unread at exit, so the completion check sees the last line.
    read();
    Result result;
    result.finished = status == QProcess::NormalExit && exitCode == 0;
    // trimmed() lets a trailing newline after "Navigation has completed." still match.
    result.completed = result.finished && output_.trimmed().endsWith(kCompleted);
    // A requested stop wins over the crash exit that its kill causes.
    if (stopRequested_) {
        result.summary = tr("Program stopped.");
    } else if (status != QProcess::NormalExit || exitCode < 0) {
        result.summary = tr("The script runner %1 did not run or did not end: %2").arg(runner_, process_.errorString());
    } else if (exitCode != 0) {
        // The error's first line, without the name the runner puts before it.
        QString error = errors_.trimmed().section(QLatin1Char('\n'), 0, 0);
        // For example, a runner at ".../kivo_run_script" printing "kivo_run_script: boom" leaves
        // "boom".
        const QString runnerName = QFileInfo(runner_).fileName() + QStringLiteral(": ");
        if (error.startsWith(runnerName)) error.remove(0, runnerName.size());
        result.summary = tr("Program stopped with an error (exit %1): %2").arg(exitCode).arg(error);
    } else if (result.completed) {
        result.summary = tr("Program ended: the navigation reached COMPLETED.");
    } else {
        result.summary = tr("Program ended.");
    }
    // Stored before the signal, so a slot calling lastResult sees this run's result.
    result_ = result;
    emit finished(result_);
}

} // namespace demohost
