#include "widgets/app_theme.h"

#include "utils/log.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

QPalette AppTheme::palette()
{
    QPalette p;
    const QColor black(Qt::black);
    const QColor white(Qt::white);
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, surface);
        p.setColor(group, QPalette::WindowText, black);
        p.setColor(group, QPalette::Base, white);
        p.setColor(group, QPalette::AlternateBase, surface);
        p.setColor(group, QPalette::Text, black);
        p.setColor(group, QPalette::PlaceholderText, QColor(0x6B, 0x6B, 0x6B));
        p.setColor(group, QPalette::Button, primary);
        p.setColor(group, QPalette::ButtonText, white);
        p.setColor(group, QPalette::Highlight, primary);
        p.setColor(group, QPalette::HighlightedText, white);
        p.setColor(group, QPalette::ToolTipBase, secondary);
        p.setColor(group, QPalette::ToolTipText, white);
        p.setColor(group, QPalette::Link, secondary);
    }
    p.setColor(QPalette::Disabled, QPalette::Window, surface);
    p.setColor(QPalette::Disabled, QPalette::Base, white);
    p.setColor(QPalette::Disabled, QPalette::Button, QColor(0xC9, 0xCF, 0xB5));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0xF4, 0xF4, 0xF4));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x8A, 0x8A, 0x8A));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x8A, 0x8A, 0x8A));
    return p;
}

QString AppTheme::styleSheet()
{
    // Only the text-field outline, the field labels and the unselected tab
    // labels are translucent; every other colour is opaque.
    return QStringLiteral(R"(
QMainWindow, QStackedWidget#navigator, QWidget#pageBody { background: #F4F1EA; }

QFrame#appBar { background: #8A9A5B; border-bottom: 1px solid #75844B; }
QLabel#appBarTitle { color: white; font-size: 20px; font-weight: 600; background: transparent; }
QFrame#appBar QToolButton {
    color: white; background: transparent; border: none; border-radius: 20px;
    min-width: 40px; min-height: 40px; font-size: 22px;
}
QFrame#appBar QToolButton:hover { background: #7B8B4F; }
QFrame#appBar QToolButton:pressed { background: #6E7D45; }

QPushButton {
    background: #8A9A5B; color: white; border: none; border-radius: 12px;
    padding: 9px 20px; font-weight: 600;
}
QPushButton:hover { background: #7B8B4F; }
QPushButton:pressed { background: #6E7D45; }
QPushButton:disabled { background: #C9CFB5; color: #F4F4F4; }

QLineEdit, QTextEdit, QPlainTextEdit, QSpinBox, QDoubleSpinBox, QDateEdit, QDateTimeEdit, QComboBox {
    background: white; color: black;
    border: 1px solid rgba(138, 154, 91, 0.30); border-radius: 12px; padding: 8px 10px;
}
QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus, QSpinBox:focus, QDoubleSpinBox:focus,
QDateEdit:focus, QDateTimeEdit:focus, QComboBox:focus { border: 2px solid #8A9A5B; padding: 7px 9px; }
QLabel[fieldLabel="true"] { color: rgba(77, 96, 75, 0.90); }

QTabWidget::pane { border: none; }
QTabBar { background: #8A9A5B; }
QTabBar::tab {
    background: #8A9A5B; color: rgba(255, 255, 255, 0.60); border: none;
    border-bottom: 3px solid #8A9A5B; padding: 10px 18px; font-weight: 600;
}
QTabBar::tab:selected { color: white; border-bottom: 3px solid white; }

QFrame[card="true"] { background: white; border-radius: 16px; }

QToolTip { background: #4D604B; color: white; border: none; padding: 4px 8px; }
)");
}

void AppTheme::apply(QApplication &app)
{
    app.setPalette(palette());
    app.setStyleSheet(styleSheet());
}

void AppTheme::setFrenchLocale()
{
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
}

void AppTheme::loadQtTranslations(QApplication &app)
{
    static QPointer<QTranslator> installed;
    if (installed)
        return;
    auto *translator = new QTranslator(&app);
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (translator->load(QLocale(QLocale::French, QLocale::France), QStringLiteral("qtbase"), QStringLiteral("_"), dir)) {
        app.installTranslator(translator);
        installed = translator;
    } else {
        Log::dev(QStringLiteral("⚠️ Traductions françaises de Qt introuvables dans ") + dir);
        delete translator;
    }
}
