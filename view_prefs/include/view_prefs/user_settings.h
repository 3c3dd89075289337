#pragma once

#include <QString>

// Process-wide display preferences of the map canvas and the panel's obstacle
// grid. Nothing is stored: every process starts from the defaults, and a
// reader that took a value at construction keeps it.
class Settings {
public:
    Settings() = delete;

    static QString getLanguage();
    static void setLanguage(const QString& language);

    // Size factor of the vehicle marker's drawing.
    static int getScaleAgv();
    static void setScaleAgv(int scale);

    // Size factor of the station marks and of the safety ring's box.
    static int getScaleLM();
    static void setScaleLM(int scale);

    // Scene units per metre.
    static int getScaleDistance();
    static void setScaleDistance(int scale);

    // First divisor of the axes' drawing, until the view hands its zoom.
    static int getScaleAxis();
    static void setScaleAxis(int scale);

    // Neighbourhood, in grid cells, that one map point marks in the obstacle grid.
    static int getBlur();
    static void setBlur(int blur);

    // Side of one obstacle grid cell, in metres.
    static double getResolution();
    static void setResolution(double resolution);

    static int getMaxLogCount();
    static void setMaxLogCount(int count);

private:
    static QString language_;
    static int scale_agv_;
    static int scale_LM_;
    static int scale_distance_;
    static int scale_axis_;
    static int blur_;
    static double resolution_;
    static int max_log_count_;
};
