#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

class QApplication;

// The one light theme of every page, applied to the whole application, and
// the fixed French locale with Qt's own French texts.
class AppTheme
{
public:
    static inline const QColor primary{0x8A, 0x9A, 0x5B};
    static inline const QColor secondary{0x4D, 0x60, 0x4B};
    static inline const QColor surface{0xF4, 0xF1, 0xEA};
    // The track of an on/off switch, on by default and off.
    static inline const QColor switchOn{0x60, 0x7D, 0x8B};
    static inline const QColor switchOff{0xBD, 0xBD, 0xBD};

    static QPalette palette();
    static QString styleSheet();

    // Palette and style sheet on the application.
    static void apply(QApplication &app);
    // fr_FR as the default locale (dates, numbers, month and day names).
    static void setFrenchLocale();
    // Qt's own texts (dialog buttons, context menus…) in French; once.
    static void loadQtTranslations(QApplication &app);
};
