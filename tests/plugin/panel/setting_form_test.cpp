/*
 * Builds the map settings form with a keyboard manager that ignores registrations, then checks its
 * layout, its filling and its ownership of the manager. fillFromPreferences passes the default
 * preference values through the form's update methods, the way the installation view does. The
 * tests then check row order in the grid, that filling raises no text signals, one-decimal
 * resolution, the window type and flags, the rendering, and that the form keeps the manager alive
 * until it is destroyed.
 */
#include "panel/setting_form.h"

#include "panel_artefacts.h"

#include <view_prefs/user_settings.h>

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Accepts every registration and keeps nothing, so the form can be built without a host.
class NoKeyboards : public zuno::velmo::KeyboardManager {
public:
    void registerStandardKeyboard(QWidget*, Getter, zuno::velmo::InputValidatorPtr, Setter) override {}
    void registerPositiveDoubleKeyboard(QWidget*, Getter, zuno::velmo::InputValidatorPtr, Setter) override {}
};

struct Row {
    std::string label;
    std::string caption;
    std::string edit;
    std::string defaultText; // after filling from the default preferences
};

// Top to bottom.
const std::vector<Row> kRows = {
    {"lbl_scale_agv", "Scale_agv:", "le_scale_agv", "2"},
    {"lbl_scale_lm", "Scale_locationmark:", "le_scale_lm", "2"},
    {"lbl_scale_distance", "Scale_distance:", "le_scale_distance", "200"},
    {"lbl_scalse_axis", "Scale_axis:", "le_scale_axis", "2"},
    {"lbl_blur", "Blur:", "le_blur", "3"},
    {"lbl_resolution", "Resolution:", "le_resolution", "0.1"},
    {"lbl_max_log_count", "Max log count:", "le_max_log_count", "10"},
};

class SettingFormTest : public ::testing::Test {
protected:
    // Looks the edit up by object name and gives nullptr when it is missing, which the tests
    // assert before use.
    QLineEdit* edit(const std::string& name) { return form->findChild<QLineEdit*>(QString::fromStdString(name)); }

    // As the installation view fills it.
    void fillFromPreferences()
    {
        form->updateScaleAGV(Settings::getScaleAgv());
        form->updateScaleLM(Settings::getScaleLM());
        form->updateScaleDistance(Settings::getScaleDistance());
        form->updateScaleAxis(Settings::getScaleAxis());
        form->updateBlur(Settings::getBlur());
        form->updateResolution(Settings::getResolution());
        form->updateMaxLogCount(Settings::getMaxLogCount());
    }

    // Declared before form, so it is already initialised when form's initialiser passes it to the
    // constructor.
    std::shared_ptr<zuno::velmo::KeyboardManager> keyboards = std::make_shared<NoKeyboards>();
    std::unique_ptr<AgvSettingForm> form = std::make_unique<AgvSettingForm>(keyboards);
};

TEST_F(SettingFormTest, RowsTopToBottomFilledFromTheDefaults)
{
    fillFromPreferences();
    auto* grid = form->findChild<QGridLayout*>(QStringLiteral("gridLayout"));
    ASSERT_NE(grid, nullptr);
    // Returns the cell where w starts in the grid, used to compare the label's row and column with
    // its edit's.
    const auto cell = [grid](QWidget* w) {
        int row = -1, column = -1, rows = 0, columns = 0;
        grid->getItemPosition(grid->indexOf(w), &row, &column, &rows, &columns);
        return std::make_pair(row, column);
    };
    int previousRow = -1;
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.edit);
        auto* label = form->findChild<QLabel*>(QString::fromStdString(row.label));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), QString::fromStdString(row.caption));
        ASSERT_NE(edit(row.edit), nullptr);
        EXPECT_EQ(edit(row.edit)->text(), QString::fromStdString(row.defaultText));
        EXPECT_EQ(edit(row.edit)->minimumWidth(), 100);
        EXPECT_EQ(edit(row.edit)->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
        const auto [r, column] = cell(edit(row.edit));
        // Rows must strictly increase in kRows order, with each label in column 0 and its edit in
        // column 2 of the same row.
        EXPECT_GT(r, previousRow);
        EXPECT_EQ(column, 2);
        EXPECT_EQ(cell(label), std::make_pair(r, 0));
        previousRow = r;
    }
}

TEST_F(SettingFormTest, FillingSendsNoTextSignal)
{
    int emitted = 0;
    for (QLineEdit* e : form->findChildren<QLineEdit*>()) {
        QObject::connect(e, &QLineEdit::textChanged, [&emitted] { ++emitted; });
        QObject::connect(e, &QLineEdit::textEdited, [&emitted] { ++emitted; });
    }
    fillFromPreferences();
    form->updateResolution(2.0);
    // A negative distance is shown as given, -7, so filling does no clamping.
    form->updateScaleDistance(-7);
    EXPECT_EQ(emitted, 0);
    EXPECT_EQ(edit("le_resolution")->text(), QStringLiteral("2.0"));
    EXPECT_EQ(edit("le_scale_distance")->text(), QStringLiteral("-7"));
    // Signals must not be left blocked on any edit after filling.
    for (QLineEdit* e : form->findChildren<QLineEdit*>()) EXPECT_FALSE(e->signalsBlocked());
}

TEST_F(SettingFormTest, ResolutionShowsOneDecimal)
{
    // One-decimal rounding: 0.05 shows 0.1, 0.04 shows 0.0 and 12.345 shows 12.3.
    const std::vector<std::pair<double, const char*>> cases = {
        {0.1, "0.1"}, {2.0, "2.0"}, {0.05, "0.1"}, {0.04, "0.0"}, {12.345, "12.3"}};
    for (const auto& [value, text] : cases) {
        form->updateResolution(value);
        EXPECT_EQ(edit("le_resolution")->text(), QString::fromLatin1(text)) << value;
    }
}

TEST_F(SettingFormTest, HiddenFramelessDialogHoldingTheKeyboards)
{
    EXPECT_EQ(form->objectName(), QStringLiteral("AgvSettingForm"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Form"));
    EXPECT_EQ(form->size(), QSize(347, 272));
    EXPECT_FALSE(form->isVisible());
    const Qt::WindowFlags flags = form->windowFlags();
    // The type bits of the flags must be exactly Dialog, with the frameless and minimise hints set
    // on top.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("label_8"))->text(), QStringLiteral("Map setting"));

    // The weak pointer shows that the form holds its own share: after the test drops its pointer,
    // the manager lives on until the form is destroyed.
    const std::weak_ptr<zuno::velmo::KeyboardManager> held = keyboards;
    keyboards.reset();
    EXPECT_FALSE(held.expired());
    form.reset();
    EXPECT_TRUE(held.expired());
}

TEST_F(SettingFormTest, Renders)
{
    using panel_artefacts::drawnInPlace;
    fillFromPreferences();
    form->show();
    // Saved for people to inspect; drawnInPlace then checks that each title, caption and field was
    // drawn in its own area.
    const QImage image = form->grab().toImage();
    EXPECT_TRUE(image.save(panel_artefacts::path(QStringLiteral("setting_form"))));
    // The title and every row, its caption and its field with the value.
    QWidget* title = form->findChild<QLabel*>(QStringLiteral("label_8"));
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(drawnInPlace(image, form.get(), title));
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.edit);
        auto* label = form->findChild<QLabel*>(QString::fromStdString(row.label));
        ASSERT_NE(label, nullptr);
        ASSERT_NE(edit(row.edit), nullptr);
        EXPECT_TRUE(drawnInPlace(image, form.get(), label));
        EXPECT_TRUE(drawnInPlace(image, form.get(), edit(row.edit)));
    }
}

} // namespace
