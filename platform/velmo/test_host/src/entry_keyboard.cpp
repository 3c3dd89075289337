/*
 * Gives each field registered with the KeyboardRecorder an entry dialog and blocks other ways of
 * editing it. The constructor watches every application event and listens for registrations, which
 * serve stores per field on this object's thread. A left press schedules open for after the press
 * is handled. open builds a dialog seeded with the getter's text, enables OK only while
 * entryAcceptable holds, and on acceptance passes the text to the setter. entry_ tracks the one
 * dialog on show.
 */
#include <velmo_test_host/entry_keyboard.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace testhost {

namespace {

using Kind = KeyboardRecorder::Kind;

// The keypad of the positive-number entry, row by row; "<" takes back one character.
const char* const kKeypad[4][3] = {{"7", "8", "9"}, {"4", "5", "6"}, {"1", "2", "3"}, {".", "0", "<"}};

// Input that would change a served field's text without its keyboard.
bool edits(QEvent* event)
{
    // Every key press except Tab and Backtab counts as editing, including arrow keys and
    // shortcuts.
    switch (event->type()) {
    case QEvent::KeyPress: {
        // Tab still moves on: the field must not trap the focus.
        const int key = static_cast<QKeyEvent*>(event)->key();
        return key != Qt::Key_Tab && key != Qt::Key_Backtab;
    }
    case QEvent::MouseButtonRelease: // a middle click pastes the selection
        return static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton;
    case QEvent::InputMethod:
    case QEvent::ContextMenu: // its menu pastes and deletes
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: return true;
    default: return false;
    }
}

} // namespace

QString keypadKeyName(QChar key)
{
    // The name is built from the key, so '7' gives "pbn_key_7".
    if (key == '.') return QStringLiteral("pbn_key_point");
    if (key == '<') return QStringLiteral("pbn_key_back");
    return QStringLiteral("pbn_key_") + key;
}

bool entryAcceptable(Kind kind, const zuno::velmo::InputValidator* validator, const QString& entry)
{
    if (kind == Kind::PositiveDouble) {
        bool number = false;
        // isfinite rejects infinite or NaN results and the sign test rejects negatives, so "-0.5"
        // fails while "0" passes.
        const double value = entry.toDouble(&number);
        if (!number || !std::isfinite(value) || value < 0) return false;
    }
    // With no validator the number test alone decides, so a standard keyboard with no validator
    // accepts any text, even an empty one.
    return !validator || validator->isValid(entry.toUtf8().toStdString());
}

EntryKeyboard::EntryKeyboard(KeyboardRecorder& keyboards, QObject* parent)
    : QObject(parent)
    , keyboards_(keyboards)
{
    // On the application: a field's first press comes before its registration.
    qApp->installEventFilter(this);
    keyboards_.setListener([this](const KeyboardRecorder::Registration& registration) {
        // A registration can arrive on another thread. It is then copied into a queued call, so
        // serve and the hash it changes run only on this object's thread.
        if (QThread::currentThread() == thread())
            serve(registration);
        else
            QMetaObject::invokeMethod(
                this, [this, registration] { serve(registration); }, Qt::QueuedConnection);
    });
}

EntryKeyboard::~EntryKeyboard()
{
    // The listener is cleared first so no new registration reaches this object. A call already
    // queued with this as context is dropped by Qt once the object is deleted.
    keyboards_.setListener(nullptr);
    qApp->removeEventFilter(this);
    delete entry_;
}

QDialog* EntryKeyboard::entry() const { return entry_; }

void EntryKeyboard::serve(const KeyboardRecorder::Registration& registration)
{
    QWidget* field = registration.field;
    if (!field) return;
    // The destroyed handler is connected once per field, so a field registered again only replaces
    // its stored registration.
    if (!served_.contains(field)) connect(field, &QObject::destroyed, this, [this, field] { served_.remove(field); });
    served_.insert(field, registration);
}

bool EntryKeyboard::eventFilter(QObject* watched, QEvent* event)
{
    // Events sent to objects that are not widgets pass through untouched.
    if (!watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // After the press: it is where the plug-in registers the field.
        QTimer::singleShot(0, this, [this, pressed = QPointer<QWidget>(widget)] {
            // Every left press on any widget queues this call, and open ignores fields that are
            // not served. The guard skips a widget destroyed before the timer fires.
            if (pressed) open(pressed);
        });
        // The press is never swallowed, so the field still takes focus and handles its own click.
        return false;
    }
    // Returning true drops the event, and only for served fields.
    return edits(event) && served_.contains(widget);
}

void EntryKeyboard::open(QWidget* field)
{
    const auto found = served_.constFind(field);
    // Disabled and hidden fields, and read-only line edits, get no entry.
    if (found == served_.constEnd() || !field->isEnabled() || !field->isVisible()) return;
    if (auto* edit = qobject_cast<QLineEdit*>(field); edit && edit->isReadOnly()) return;
    // Copied out of the hash because the lambdas below keep the registration after the field's
    // hash entry may be removed.
    const KeyboardRecorder::Registration registration = *found;
    // Any entry still on show goes before the new one, so entry_ names at most one dialog.
    delete entry_;

    // Parented to the field's window so it shows over that window and is deleted with it.
    auto* dialog = new QDialog(field->window());
    dialog->setObjectName(QStringLiteral("entry_keyboard"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const bool number = registration.kind == Kind::PositiveDouble;
    dialog->setWindowTitle(number ? QStringLiteral("Enter a number") : QStringLiteral("Enter a text"));
    auto* layout = new QVBoxLayout(dialog);
    auto* line = new QLineEdit(dialog);
    line->setObjectName(QStringLiteral("le_entry"));
    line->setText(QString::fromUtf8(registration.getter().c_str()));
    line->selectAll(); // the first key replaces what the field showed
    layout->addWidget(line);

    if (number) {
        // Allows digits with at most one point, such as "12.5", so a minus sign or an exponent
        // cannot be typed. An empty line still fails entryAcceptable, which keeps OK disabled.
        line->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*\\.?[0-9]*")), line));
        auto* keypad = new QGridLayout;
        for (int row = 0; row < 4; ++row) {
            for (int column = 0; column < 3; ++column) {
                const QString key = QString::fromLatin1(kKeypad[row][column]);
                // The back key shows an erase symbol but takes its object name from "<".
                auto* button = new QPushButton(key == QLatin1String("<") ? QStringLiteral("\u232B") : key, dialog);
                button->setObjectName(keypadKeyName(key.at(0)));
                button->setFocusPolicy(Qt::NoFocus); // the caret stays in the entry
                button->setAutoDefault(false);
                button->setMinimumSize(56, 48);
                connect(button, &QPushButton::clicked, line, [line, key] {
                    if (key == QLatin1String("<"))
                        line->backspace();
                    else
                        line->insert(key);
                });
                keypad->addWidget(button, row, column);
            }
        }
        layout->addLayout(keypad);
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    layout->addWidget(buttons);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    const auto check = [ok, line, registration] {
        ok->setEnabled(entryAcceptable(registration.kind, registration.validator.get(), line->text()));
    };
    // Run once so that OK starts in the right state for the getter's text.
    check();
    connect(line, &QLineEdit::textChanged, ok, check);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // Only what OK would take reaches the setter, however the entry was accepted.
    connect(dialog, &QDialog::accepted, this, [line, registration, guarded = QPointer<QWidget>(field)] {
        const QString entry = line->text();
        // The field may be gone by then, so the setter runs only if the field still exists and the
        // text still passes.
        if (!guarded || !entryAcceptable(registration.kind, registration.validator.get(), entry)) return;
        registration.setter(entry.toUtf8().toStdString());
    });
    // A field that goes takes its entry with it.
    connect(field, &QObject::destroyed, dialog, &QDialog::reject);

    // Set before open so that entry() reports the dialog at once. The QPointer clears itself when
    // WA_DeleteOnClose deletes the dialog.
    entry_ = dialog;
    // Modal to the host's window only, and closed by Cancel or Escape.
    dialog->open();
}

} // namespace testhost
