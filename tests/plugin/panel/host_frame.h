#pragma once

#include <QGuiApplication>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <QtTest/QTest>

#include <memory>

// The host around the panel, laid out as the demo host lays out its window:
// tabs with the installation page, which holds the panel, and the program
// page with its Stop button. The operator reaches it the way a person does,
// through the window system's input, which Qt holds back from a window that
// a modal box blocks, as it holds back the window system's close.
class HostFrame {
public:
    explicit HostFrame(QWidget& panel)
        : panel_(&panel)
    {
        auto* layout = new QVBoxLayout(window_.get());
        pages_ = new QTabWidget(window_.get());
        layout->addWidget(pages_);
        auto* installation = new QWidget;
        new QVBoxLayout(installation);
        installation->layout()->addWidget(&panel);
        pages_->addTab(installation, QStringLiteral("Installation"));
        auto* program = new QWidget;
        stop_ = new QPushButton(QStringLiteral("Stop"), program);
        stop_->resize(120, 40);
        QObject::connect(stop_, &QPushButton::clicked, [this] { ++stops_; });
        pages_->addTab(program, QStringLiteral("Program"));
        window_->resize(1000, 700);
        window_->show();
    }
    // The panel belongs to its test, not to the window.
    ~HostFrame()
    {
        if (panel_) panel_->setParent(nullptr);
    }
    HostFrame(const HostFrame&) = delete;
    HostFrame& operator=(const HostFrame&) = delete;

    QWidget& window() { return *window_; }
    QTabWidget& pages() { return *pages_; }
    int stops() const { return stops_; }

    // Clicks that go through the window system, as the operator's do.
    void clickTab(int index) { click(pages_->tabBar(), pages_->tabBar()->tabRect(index).center()); }
    void clickStop() { click(stop_, stop_->rect().center()); }

    bool exposed() const { return window_->windowHandle() && window_->windowHandle()->isExposed(); }
    // Whether the window system's close would reach the window: no modal
    // window blocks it.
    bool closable() const { return QGuiApplication::modalWindow() == nullptr; }

private:
    void click(QWidget* widget, QPoint at)
    {
        QTest::mouseClick(window_->windowHandle(), Qt::LeftButton, Qt::NoModifier, widget->mapTo(window_.get(), at));
    }

    QPointer<QWidget> panel_;
    std::unique_ptr<QWidget> window_ = std::make_unique<QWidget>();
    QTabWidget* pages_ = nullptr;
    QPushButton* stop_ = nullptr;
    int stops_ = 0;
};
