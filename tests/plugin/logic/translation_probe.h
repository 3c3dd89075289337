#pragma once

#include <QCoreApplication>
#include <QString>
#include <QTranslator>

// While alive, every text that goes through Qt's translation comes back as
// "<context>|<source>", so a test sees which context each text was
// translated in.
class TranslationProbe : public QTranslator {
public:
    TranslationProbe() { QCoreApplication::installTranslator(this); }
    ~TranslationProbe() override { QCoreApplication::removeTranslator(this); }
    TranslationProbe(const TranslationProbe&) = delete;
    TranslationProbe& operator=(const TranslationProbe&) = delete;

    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char* = nullptr, int = -1) const override
    {
        return QString::fromUtf8(context) + QLatin1Char('|') + QString::fromUtf8(sourceText);
    }

    static QString in(const char* context, const char* source)
    {
        return QString::fromUtf8(context) + QLatin1Char('|') + QString::fromUtf8(source);
    }
};
