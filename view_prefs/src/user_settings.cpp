/*
 * Holds the process-wide display preferences as static members with their defaults. Each getter
 * and setter reads or writes its member directly, with no range check.
 */
#include <view_prefs/user_settings.h>

QString Settings::language_ = QStringLiteral("en");
int Settings::scale_agv_ = 2;
int Settings::scale_LM_ = 2;
// At 200 scene units per metre, one obstacle grid cell at the default 0.1 m resolution spans 20
// scene units.
int Settings::scale_distance_ = 200;
int Settings::scale_axis_ = 2;
int Settings::blur_ = 3;
double Settings::resolution_ = 0.1;
int Settings::max_log_count_ = 10;

QString Settings::getLanguage() { return language_; }
void Settings::setLanguage(const QString& language) { language_ = language; }

int Settings::getScaleAgv() { return scale_agv_; }
void Settings::setScaleAgv(int scale) { scale_agv_ = scale; }

int Settings::getScaleLM() { return scale_LM_; }
void Settings::setScaleLM(int scale) { scale_LM_ = scale; }

int Settings::getScaleDistance() { return scale_distance_; }
void Settings::setScaleDistance(int scale) { scale_distance_ = scale; }

int Settings::getScaleAxis() { return scale_axis_; }
void Settings::setScaleAxis(int scale) { scale_axis_ = scale; }

int Settings::getBlur() { return blur_; }
void Settings::setBlur(int blur) { blur_ = blur; }

double Settings::getResolution() { return resolution_; }
void Settings::setResolution(double resolution) { resolution_ = resolution; }

int Settings::getMaxLogCount() { return max_log_count_; }
void Settings::setMaxLogCount(int count) { max_log_count_ = count; }
