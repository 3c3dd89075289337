#pragma once

#include <zuno/velmo/system_api.h>

#include <QWidget>

#include <memory>

namespace Ui {
class AgvSettingForm;
}

// The display preferences in seven edits. The panel keeps one hidden and the
// installation view fills it from the preferences at every update; nothing
// reads the edits back.
class AgvSettingForm : public QWidget {
    Q_OBJECT

public:
    AgvSettingForm(std::shared_ptr<zuno::velmo::KeyboardManager> keyboardManager, QWidget* parent = nullptr);
    ~AgvSettingForm() override;

    // Each fills its edit without a signal from it.
    void updateScaleAGV(int scale);
    void updateScaleLM(int scale);
    void updateScaleDistance(int scale);
    void updateScaleAxis(int scale);
    void updateBlur(int blur);
    void updateResolution(double resolution);
    void updateMaxLogCount(int count);

private:
    void setupUi();

    Ui::AgvSettingForm* ui;
    std::shared_ptr<zuno::velmo::KeyboardManager> keyboardManager_;
};
