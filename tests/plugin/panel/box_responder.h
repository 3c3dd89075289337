/*
 * A test helper that watches every QMessageBox the application shows and answers it. As an
 * application-wide event filter, it records each box on its first Show event, counting how many
 * are open at once and how many are modal. A 5 ms timer answers every box held longer than
 * holdFor_, calling onAnswer_ first. It clicks the chosen standard button, or else the box's first
 * button, or else rejects the box. The destructor checks the counts, so those failures are
 * reported when the responder leaves scope. Answers only happen while the event loop runs.
 */
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

// Plays the operator at the panel's boxes: notes each box as it is shown,
// answers it after a while with a chosen button, and fails the test if two
// boxes are ever open at once or if one is modal: a box the panel opens by
// itself must leave the host's other pages and its window usable.
class BoxResponder : public QObject {
public:
    // A snapshot taken at Show time, kept after the box itself is gone.
    struct Seen {
        QString title;
        QString text;
        Qt::WindowFlags flags;
        Qt::WindowModality modality;
        QObject* parent;
        Qt::TextFormat format;
    };

    explicit BoxResponder(QMessageBox::StandardButton answer = QMessageBox::Ok,
                          std::chrono::milliseconds holdFor = std::chrono::milliseconds(0))
        : answer_(answer)
        , holdFor_(holdFor)
    {
        // Filtering the whole application sees boxes from any owner; a QApplication must exist
        // first.
        qApp->installEventFilter(this);
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { answerDue(); });
        timer_.start();
    }
    ~BoxResponder() override
    {
        qApp->removeEventFilter(this);
        EXPECT_LE(maxOpen_, 1) << "boxes open at once";
        EXPECT_EQ(modal_, 0) << "modal boxes";
    }

    // Run as a box is shown, and just before it is answered.
    void onOpen(std::function<void(QMessageBox&)> callback) { onOpen_ = std::move(callback); }
    void onAnswer(std::function<void(QMessageBox&)> callback) { onAnswer_ = std::move(callback); }

    const std::vector<Seen>& opened() const { return opened_; }
    bool anyOpen() const { return !openBoxes().empty(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto* box = qobject_cast<QMessageBox*>(watched); box && !known(box)) {
                known_.push_back({box, std::chrono::steady_clock::now()});
                opened_.push_back({box->windowTitle(), box->text(), box->windowFlags(), box->windowModality(),
                                   box->parent(), box->textFormat()});
                // At Show time the box may not be visible yet, so it is added to the visible count
                // itself.
                maxOpen_ = std::max(maxOpen_, static_cast<int>(openBoxes().size()) + (box->isVisible() ? 0 : 1));
                modal_ += box->windowModality() != Qt::NonModal;
                if (onOpen_) onOpen_(*box);
            }
        }
        // The event is passed on, never consumed.
        return QObject::eventFilter(watched, event);
    }

private:
    struct Known {
        // QPointer turns null if the box is deleted, which lets answerDue drop it.
        QPointer<QMessageBox> box;
        std::chrono::steady_clock::time_point since;
    };

    static std::vector<QMessageBox*> openBoxes()
    {
        std::vector<QMessageBox*> open;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible()) open.push_back(box);
        return open;
    }

    bool known(const QMessageBox* box) const
    {
        // Matching by pointer keeps a box that is still open from being recorded twice on a
        // repeated Show.
        return std::any_of(known_.begin(), known_.end(), [box](const Known& k) { return k.box == box; });
    }

    void answerDue()
    {
        // Deleted or hidden boxes are forgotten, so showing the same box again is recorded anew.
        known_.erase(std::remove_if(known_.begin(), known_.end(),
                                    [](const Known& k) { return k.box.isNull() || !k.box->isVisible(); }),
                     known_.end());
        const auto now = std::chrono::steady_clock::now();
        // The loop runs over a copy because a click can show another box, whose Show appends to
        // known_.
        for (const Known& k : std::vector<Known>(known_)) {
            // The box is checked again because an earlier answer in this pass may have deleted it.
            if (!k.box || now - k.since < holdFor_) continue;
            if (onAnswer_) onAnswer_(*k.box);
            QAbstractButton* button = k.box->button(answer_);
            if (!button && !k.box->buttons().isEmpty()) button = k.box->buttons().first();
            // A box that stays visible after its click is clicked again on the next tick.
            if (button)
                button->click();
            else
                k.box->reject();
        }
    }

    QTimer timer_;
    QMessageBox::StandardButton answer_;
    std::chrono::milliseconds holdFor_;
    std::function<void(QMessageBox&)> onOpen_;
    std::function<void(QMessageBox&)> onAnswer_;
    std::vector<Known> known_;
    std::vector<Seen> opened_;
    int maxOpen_ = 0;
    int modal_ = 0;
};
