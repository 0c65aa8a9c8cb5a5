#pragma once

#include "models/espece.h"
#include "models/espece_expert_data.h"
#include "utils/json_util.h"
#include "widgets/screen_page.h"

#include <QHash>
#include <optional>

class QLineEdit;
class QPlainTextEdit;
class QToolButton;
class QWidget;

namespace ormelune {

// The expert editor of one species sheet: the general fields, the care
// calendar and the detailed tasks, written back as the species' expert JSON.
// Pops `true` after a save; the back button writes nothing.
class EspeceEditScreen : public ScreenPage
{
    Q_OBJECT

public:
    explicit EspeceEditScreen(const Espece &espece, QWidget *parent = nullptr);

    bool hadExpertData() const { return m_hadExpertData; }
    // The text a field shows (key of the general fields, or of a group).
    QString generalText(const QString &key) const;
    QString calendarText(const QString &key) const;
    QString taskText(const QString &key) const;
    bool hasUnsavedEdits() const;

public Q_SLOTS:
    void save();

private:
    // The expert object and the texts its fields show, read from its JSON.
    struct ExpertTexts
    {
        std::optional<Json> object;
        QString error;
        QList<std::pair<QString, QString>> general; // trimmed, non-blank
        QList<std::pair<QString, QString>> calendar;
        QList<std::pair<QString, QString>> tasks;
    };
    static ExpertTexts readExpertTexts(const std::optional<QString> &dataJson);
    void loadFromEspece();
    void showExpertTexts(const ExpertTexts &read);
    EspeceExpertData::EditorValues values() const;
    QWidget *buildField(const QString &objectName, const QString &label, bool multiLine, QWidget *parent);
    // Shows `text` whole in a general field, in one of several lines when a
    // line would not take it.
    void setGeneralText(const QString &key, const QString &text);
    static QString textOf(QWidget *field);
    static void setTextOf(QWidget *field, const QString &text);

    Espece m_espece;
    std::optional<Json> m_previous; // the stored object, kept for the keys not edited here
    QHash<QString, QWidget *> m_general;
    QHash<QString, QWidget *> m_calendar;
    QHash<QString, QWidget *> m_tasks;
    QToolButton *m_saveButton = nullptr;
    QWidget *m_orangeNote = nullptr;
    bool m_saving = false;
    bool m_hadExpertData = false;
    bool m_ready = false; // the fields show the stored sheet
    EspeceExpertData::EditorValues m_loaded;
};

} // namespace ormelune
