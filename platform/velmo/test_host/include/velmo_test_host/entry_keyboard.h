#pragma once

#include <velmo_test_host/host.h>

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

class QDialog;
class QWidget;

namespace testhost {

// Whether an entry may go to the setter: a positive-number keyboard delivers
// a finite decimal number of 0 or more; either keyboard delivers only what
// the plug-in's validator, when it gave one, accepts.
bool entryAcceptable(KeyboardRecorder::Kind kind, const zuno::velmo::InputValidator* validator, const QString& entry);

// The object name of the keypad's button for `key`: "0" to "9", "." or "<"
// (which takes back one character).
QString keypadKeyName(QChar key);

// The host's on-screen keyboards. A press on a field registered with the
// recorder opens a small entry over the field's window, starting from the
// getter's text: a keypad for a positive number, a text line for the standard
// keyboard. OK hands the entry to the setter, Cancel hands nothing. The
// fields served take no typing of their own, so the entry is the one way in.
class EntryKeyboard : public QObject {
public:
    explicit EntryKeyboard(KeyboardRecorder& keyboards, QObject* parent = nullptr);
    ~EntryKeyboard() override;
    EntryKeyboard(const EntryKeyboard&) = delete;
    EntryKeyboard& operator=(const EntryKeyboard&) = delete;

    // The entry on show, or null.
    QDialog* entry() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void serve(const KeyboardRecorder::Registration& registration);
    void open(QWidget* field);

    KeyboardRecorder& keyboards_;
    // The latest registration of each field, until the field goes.
    QHash<QWidget*, KeyboardRecorder::Registration> served_;
    QPointer<QDialog> entry_;
};

} // namespace testhost
