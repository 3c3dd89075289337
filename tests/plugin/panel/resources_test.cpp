/*
 * Checks the compiled-in resources. Each listed image exists, decodes and has alpha, the form's
 * style sheets name only listed images, the zh_CN and en catalogues load and report their
 * language, and no de catalogue exists.
 */
#include "ui_kivoagvwidget.h"

#include "kivo_agv_resources.h"

#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTranslator>

#include <gtest/gtest.h>

// What the panel, its form and the map canvas name among the plug-in's resources.

namespace {

const QStringList kImages = {
    ":/resource/pose/x_plus_normal.png",
    ":/resource/pose/x_plus_pressed.png",
    ":/resource/pose/x_minus_normal.png",
    ":/resource/pose/x_minus_pressed.png",
    ":/resource/pose/rz_plus_normal.png",
    ":/resource/pose/rz_plus_pressed.png",
    ":/resource/pose/rz_minus_normal.png",
    ":/resource/pose/rz_minus_pressed.png",
    ":/resource/charge.png",
    ":/resource/red.png",
    ":/resource/blue.png",
    ":/resource/slider_handle.png",
};

class ResourcesTest : public ::testing::Test {
protected:
    // Registers the resources once before any test in the suite, so the :/ paths resolve in every
    // test.
    static void SetUpTestSuite() { initKivoAgvResources(); }
};

TEST_F(ResourcesTest, EveryImageIsThereAndReads)
{
    for (const QString& path : kImages) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_TRUE(QFile::exists(path));
        const QImage image(path);
        EXPECT_FALSE(image.isNull());
        EXPECT_TRUE(image.hasAlphaChannel());
    }
}

TEST_F(ResourcesTest, EveryImageTheFormNamesIsThere)
{
    QWidget form;
    Ui_KivoAgvWidget ui;
    ui.setupUi(&form);
    // Captures the :/ path inside each url(...) of a style sheet; a path that does not start with
    // a colon does not match.
    const QRegularExpression url(QStringLiteral(R"(url\((:[^)]+)\))"));
    QStringList named;
    for (QWidget* w : form.findChildren<QWidget*>())
        for (auto m = url.globalMatch(w->styleSheet()); m.hasNext();) named << m.next().captured(1);
    // The fixed count of eight fails if the form gains or loses an image reference.
    EXPECT_EQ(named.size(), 8);
    for (const QString& path : named) {
        EXPECT_TRUE(kImages.contains(path)) << path.toStdString();
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
    }
}

TEST_F(ResourcesTest, EachCatalogueLoads)
{
    for (const QString& language : {QStringLiteral("zh_CN"), QStringLiteral("en")}) {
        const QString path = QStringLiteral(":/kivo_agv_%1.qm").arg(language);
        SCOPED_TRACE(path.toStdString());
        EXPECT_TRUE(QFile::exists(path));
        QTranslator translator;
        EXPECT_TRUE(translator.load(path));
        // language() reports the tag stored in the catalogue, which confirms that each file name
        // holds the right language.
        EXPECT_EQ(translator.language(), language);
    }
    QTranslator none;
    // Loading fails for a language without a catalogue, the case the panel handles by removing its
    // translator.
    EXPECT_FALSE(none.load(QStringLiteral(":/kivo_agv_de.qm")));
}

} // namespace
